import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../../bridge/bridge';
import { SelectField, SwitchField, TextField } from '../../components/fields';
import { Icon } from '../../components/Icon';
import { t } from '../../i18n/i18n';
import { guard, refusalMessage } from '../../services/guard';
import { notify } from '../../services/notices';
import type { DurationsView, EditorTarget, EditorView } from './types';
import { showOutcome, type Outcome } from './outcome';

type GapHandling = 'fill' | 'markBreak' | 'leaveEmpty' | 'extendPrevious' | 'moveFollowing';

const handlingSave: Record<Exclude<GapHandling, 'fill'>, string> = {
  markBreak: 'dayReconstruct.saveAddBreak',
  leaveEmpty: 'dayReconstruct.saveLeaveEmpty',
  extendPrevious: 'dayReconstruct.extendPrevious',
  moveFollowing: 'dayReconstruct.moveFollowing',
};

interface Props {
  date: string;
  target: EditorTarget;
  onDone: () => void;
  /** Opens the editor on the time a removed break freed. */
  onOpenGap: (start: number, end: number) => void;
  onDraftSaved: () => void;
}

/** The block editor: a gap, an edge, an entry, a break or a batch draft, with its quick picks. */
export function DayEditor({ date, target, onDone, onOpenGap, onDraftSaved }: Props) {
  const [view, setView] = useState<EditorView | null>(null);
  const [form, setForm] = useState({ start: '', end: '', projectId: '', activityId: '', note: '', label: '' });
  const [moveAlong, setMoveAlong] = useState(false);
  const [handling, setHandling] = useState<GapHandling>('fill');
  const [durations, setDurations] = useState<DurationsView | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [undoToken, setUndoToken] = useState<number | null>(null);

  useEffect(() => {
    let live = true;
    void invoke('query.dayEditor', { date, ...target }).then(
      (result) => {
        if (!live) return;
        const editor = result as EditorView;
        setView(editor);
        setForm({ start: editor.start, end: editor.end, projectId: editor.projectId, activityId: editor.activityId, note: editor.note, label: editor.label });
        setDurations(editor.durations);
        setError(null);
        setHandling('fill');
      },
      (reason: unknown) => live && setError(refusalMessage(reason)),
    );
    return () => {
      live = false;
    };
  }, [date, target.kind, target.start, target.end, target.entryId, target.draftId]);

  useEffect(() => {
    if (!view || view.mode === 'break') return;
    let live = true;
    void invoke('query.dayDurations', { date, start: form.start, end: form.end }).then((result) => live && setDurations(result as DurationsView));
    return () => {
      live = false;
    };
  }, [date, form.start, form.end, view]);

  if (!view) return error ? <p class="form-error" role="alert">{error}</p> : null;

  const edit = (changes: Partial<typeof form>) => setForm((old) => ({ ...old, ...changes }));
  const activities = view.choices.activities[form.projectId] ?? [];
  const applied = view.recommended && view.recommended.projectId === form.projectId && view.recommended.activityId === form.activityId;
  const isGap = target.kind === 'gap' && view.mode === 'create';

  // With "move along", a new start moves the end by as much, while it stays within the day.
  const changeStart = (start: string) => {
    if (view.mode === 'edit' && moveAlong && /^\d\d:\d\d$/.test(start) && /^\d\d:\d\d$/.test(form.start)) {
      const minutes = (text: string) => Number(text.slice(0, 2)) * 60 + Number(text.slice(3));
      const end = minutes(form.end) + minutes(start) - minutes(form.start);
      if (end > 0 && end < 24 * 60) {
        const clock = `${String(Math.floor(end / 60)).padStart(2, '0')}:${String(end % 60).padStart(2, '0')}`;
        edit({ start, end: clock });
        return;
      }
    }
    edit({ start });
  };

  const run = async (action: () => Promise<unknown>, after: (value: unknown) => void) => {
    try {
      const value = await action();
      setError(null);
      after(value);
    } catch (reason) {
      setError(refusalMessage(reason));
    }
  };

  const save = async (event: Event) => {
    event.preventDefault();
    if (view.mode === 'break') {
      await run(
        () => invoke('core.daySaveBreak', { date, formerStart: view.formerStart ?? '', formerEnd: view.formerEnd ?? '', start: form.start, end: form.end, label: form.label }),
        (outcome) => {
          showOutcome(outcome as Outcome);
          onDone();
        },
      );
      return;
    }
    if (view.mode === 'draft') {
      await run(
        () => invoke('core.dayBatchSaveDraft', { date, draftId: view.draftId, start: form.start, end: form.end, projectId: form.projectId, activityId: form.activityId, note: form.note }),
        (message) => {
          notify.success(message as string);
          onDraftSaved();
        },
      );
      return;
    }
    if (isGap && handling !== 'fill') {
      await run(
        () => invoke('core.dayGapAction', { date, action: handling, start: target.start, end: target.end }),
        (outcome) => {
          showOutcome(outcome as Outcome);
          onDone();
        },
      );
      return;
    }
    await run(
      () =>
        invoke('core.daySaveEntry', {
          date,
          entryId: view.entryId,
          start: form.start,
          end: form.end,
          projectId: form.projectId,
          activityId: form.activityId,
          note: form.note,
          moveFollowing: moveAlong,
        }),
      (outcome) => {
        const result = outcome as Outcome;
        showOutcome(result);
        if (view.mode === 'create') setUndoToken(result.undo);
        else onDone();
      },
    );
  };

  const saveLabel = view.locked
    ? t('dayReconstruct.lockedButton')
    : isGap && handling !== 'fill'
      ? t(handlingSave[handling])
      : t('dayReconstruct.save');

  return (
    <form class="day-editor card" aria-labelledby="day-editor-title" onSubmit={save} data-testid="day-editor" data-help-id="tallyhour.day-reconstruct.editor">
      <h3 id="day-editor-title">{view.title}</h3>
      {view.locked && <p class="hint" role="status">{t('dayReconstruct.locked')}</p>}
      {view.mode !== 'break' && (view.recommended || view.more.length > 0) && (
        <section class="day-quick-picks" aria-label={t('dayReconstruct.recommended')} data-help-id="tallyhour.day-reconstruct.quick-picks">
          {view.recommended && (
            <div>
              <h4>{t('dayReconstruct.recommended')}</h4>
              <button type="button" class="button" disabled={view.locked} data-testid="day-pick-recommended" onClick={() => edit({ projectId: view.recommended!.projectId, activityId: view.recommended!.activityId })}>
                <span>{view.recommended.label}</span> <small>{view.recommended.reasonText}</small>
              </button>
              {applied && <p class="hint">{t('dayReconstruct.alreadyApplied')}</p>}
            </div>
          )}
          {view.more.length > 0 && (
            <div>
              <h4>{t('dayReconstruct.moreSuggestions')}</h4>
              {view.more.map((pick) => (
                <button key={`${pick.projectId}:${pick.activityId}`} type="button" class="button button-ghost" disabled={view.locked} onClick={() => edit({ projectId: pick.projectId, activityId: pick.activityId })}>
                  <span>{pick.label}</span> <small>{pick.reasonText}</small>
                </button>
              ))}
            </div>
          )}
        </section>
      )}
      <div class="field-row">
        <TextField id="day-editor-start" label={t('dayReconstruct.start')} type="time" value={form.start} disabled={view.locked} onInput={changeStart} />
        <TextField id="day-editor-end" label={t('dayReconstruct.end')} type="time" value={form.end} disabled={view.locked} onInput={(end) => edit({ end })} />
      </div>
      {view.mode === 'break' ? (
        <TextField id="day-editor-label" label={t('dayReconstruct.label')} value={form.label} onInput={(label) => edit({ label })} />
      ) : (
        <>
          {durations && durations.options.length > 0 && (
            <SelectField
              id="day-editor-duration"
              label={t('dayReconstruct.duration')}
              value={durations.currentMinutes}
              disabled={view.locked}
              options={[
                ...(durations.currentMinutes === 0 ? [{ value: 0, label: '–' }] : []),
                ...durations.options.map((option) => ({ value: option.minutes, label: option.label })),
              ]}
              onChange={(minutes) => {
                const choice = durations.options.find((option) => option.minutes === minutes);
                if (choice) edit({ end: choice.end });
              }}
            />
          )}
          <SelectField
            id="day-editor-project"
            label={t('dayReconstruct.project')}
            value={form.projectId}
            disabled={view.locked}
            options={[{ value: '', label: t('dayReconstruct.chooseProjectOption') }, ...view.choices.projects.map((project) => ({ value: project.id, label: project.name }))]}
            onChange={(projectId) => edit({ projectId, activityId: '' })}
          />
          <SelectField
            id="day-editor-activity"
            label={t('dayReconstruct.activity')}
            value={form.activityId}
            disabled={view.locked}
            options={[{ value: '', label: t('dayReconstruct.noActivity') }, ...activities.map((activity) => ({ value: activity.id, label: activity.name }))]}
            onChange={(activityId) => edit({ activityId })}
          />
          <TextField id="day-editor-note" label={t('dayReconstruct.note')} value={form.note} disabled={view.locked} onInput={(note) => edit({ note })} />
          {view.mode === 'edit' && view.laterCount > 0 && !view.locked && (
            <SwitchField id="day-editor-move" label={t('dayReconstruct.moveAlong')} hint={view.moveHint} checked={moveAlong} onChange={setMoveAlong} />
          )}
          {isGap && (
            <SelectField
              id="day-editor-handling"
              label={t('dayReconstruct.handleDifferently')}
              value={handling}
              options={[
                { value: 'fill' as GapHandling, label: t('dayReconstruct.save') },
                { value: 'markBreak' as GapHandling, label: t('dayReconstruct.markBreak') },
                { value: 'leaveEmpty' as GapHandling, label: t('dayReconstruct.leaveEmpty') },
                { value: 'extendPrevious' as GapHandling, label: t('dayReconstruct.extendPrevious') },
                { value: 'moveFollowing' as GapHandling, label: t('dayReconstruct.moveFollowing') },
              ]}
              onChange={setHandling}
            />
          )}
          {durations?.current && <p class="hint" data-testid="day-editor-current">{`${t('dayReconstruct.duration')}: ${durations.current}`}</p>}
        </>
      )}
      {error && (
        <p class="form-error" role="alert" data-testid="day-editor-error">
          {error}
        </p>
      )}
      <div class="form-actions">
        <button type="submit" class="button button-primary" disabled={view.locked} data-testid="day-editor-save">
          {saveLabel}
        </button>
        {view.mode === 'break' && (
          <>
            <button type="button" class="button" onClick={() => void guard(() => invoke('core.dayRemoveBreak', { date, start: view.formerStart ?? '', end: view.formerEnd ?? '' })).then((done) => done.ok && (showOutcome(done.value as Outcome), onDone()))}>
              {t('dayReconstruct.removeBreak')}
            </button>
            <button
              type="button"
              class="button"
              onClick={() =>
                void guard(() => invoke('core.dayRemoveBreak', { date, start: view.formerStart ?? '', end: view.formerEnd ?? '' })).then((done) => done.ok && onOpenGap(target.start, target.end))
              }
            >
              {t('dayReconstruct.convertToGap')}
            </button>
          </>
        )}
        {view.mode === 'edit' && (
          <button type="button" class="button button-ghost" onClick={() => void guard(() => invoke('core.dayShowInCalendar', { entryId: view.entryId }))}>
            <Icon name="calendar-dots" />
            <span>{t('dayReconstruct.showInCalendar')}</span>
          </button>
        )}
        {undoToken !== null && (
          <button
            type="button"
            class="button button-ghost"
            data-testid="day-editor-undo"
            onClick={() =>
              void guard(() => invoke('core.dayUndo', { token: undoToken })).then((done) => {
                if (!done.ok) return;
                showOutcome(done.value as Outcome);
                setUndoToken(null);
              })
            }
          >
            {t('dayReconstruct.undo')}
          </button>
        )}
        <button type="button" class="button button-ghost" onClick={onDone}>
          {view.mode === 'draft' ? t('dayReconstruct.backToDrafts') : t('dayReconstruct.cancel')}
        </button>
      </div>
    </form>
  );
}
