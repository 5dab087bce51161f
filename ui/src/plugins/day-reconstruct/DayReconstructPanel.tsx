import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../../bridge/bridge';
import { TextField } from '../../components/fields';
import { Icon } from '../../components/Icon';
import { Menu, type MenuItem } from '../../components/Menu';
import { t } from '../../i18n/i18n';
import { confirm } from '../../services/confirm';
import { guard } from '../../services/guard';
import { notify } from '../../services/notices';
import { useView } from '../../services/views';
import { usePanelHooks } from '../panel-controls';
import type { PluginPanelProps } from '../views';
import { DayBatch } from './DayBatch';
import { DayEditor } from './DayEditor';
import { DayOverride } from './DayOverride';
import { DayProfile } from './DayProfile';
import { showOutcome, type Outcome } from './outcome';
import type { BatchView, DayItem, DayView, EditorTarget, OverrideView, ProfileValue, ProfileView } from './types';

function today(): string {
  const now = new Date();
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
}

function dateParam(value: unknown): string {
  return typeof value === 'string' && /^\d{4}-\d\d-\d\d$/.test(value) ? value : today();
}

type Detail = { kind: 'none' } | { kind: 'editor'; target: EditorTarget } | { kind: 'batch' };
type Settings = 'profile' | 'override' | null;

function itemLabel(item: DayItem): string {
  const range = `${item.startText}–${item.endText}`;
  switch (item.type) {
    case 'entry': {
      const entry = item.entry!;
      const name = entry.activityName ? `${entry.projectName} › ${entry.activityName}` : entry.projectName;
      return `${range} ${name}${entry.note ? ` · ${entry.note}` : ''}`;
    }
    case 'gap':
      return `${t('dayReconstruct.gap')} ${range} (${item.durationText})`;
    case 'break':
    case 'ignored':
      return `${range} ${item.range?.label || t('dayReconstruct.leaveEmpty')}`;
    case 'leading-edge':
      return item.emptyDay && item.start === item.end ? `${item.boundaryText} ${t('dayReconstruct.noEntriesYet')}` : `${range} ${t('dayReconstruct.earlierTime')}`;
    case 'trailing-edge':
      return `${range} ${t('dayReconstruct.laterTime')}`;
  }
}

/** One day's time record completed from its gaps: the timeline on the left, the details beside it. */
export function DayReconstructPanel({ params, controls }: PluginPanelProps) {
  const [date, setDate] = useState(() => dateParam(params.date));
  const [detail, setDetail] = useState<Detail>({ kind: 'none' });
  const [settings, setSettings] = useState<Settings>(null);
  const [profileEdit, setProfileEdit] = useState<ProfileValue | null>(null);

  // A panel opened anew starts without drafts; one reopened after a help topic finds them again.
  useEffect(() => {
    if (params.resume !== true) void invoke('core.dayPanelOpened', {});
  }, []);

  const day = useView('query.dayReconstruct', { date });
  const view = day.data as DayView | null;
  const batchQuery = useView('query.dayBatch', { date }, undefined, detail.kind === 'batch' || view?.hasDrafts === true);
  const batch = batchQuery.data as BatchView | null;
  const profileQuery = useView('query.dayProfile', profileEdit ? { profile: profileEdit as unknown as Record<string, unknown> } : {}, ['plugins'], settings === 'profile');
  const profile = profileQuery.data as ProfileView | null;
  const dayOverride = useView('query.dayOverride', { date }, ['plugins'], settings === 'override').data as OverrideView | null;
  const profileUnsaved = settings === 'profile' && profile?.unsaved === true;

  const discardProfile = async () =>
    !profileUnsaved ||
    (await confirm({
      title: t('dayReconstruct.discardProfileTitle'),
      message: t('dayReconstruct.discardProfileMessage'),
      confirmLabel: t('dayReconstruct.discardProfileConfirm'),
      cancelLabel: t('dayReconstruct.cancel'),
      tone: 'danger',
    }));

  usePanelHooks(controls, {
    canClose: async () => {
      if (!(await discardProfile())) return false;
      // Drafts the core no longer holds (created, or the panel moved on) ask nothing.
      if (view?.hasDrafts && batch?.dirty)
        return confirm({
          title: t('dayReconstruct.discardDraftsTitle'),
          message: t('dayReconstruct.discardDraftsMessage'),
          confirmLabel: t('dayReconstruct.discardDraftsConfirm'),
          cancelLabel: t('dayReconstruct.cancel'),
          tone: 'danger',
        });
      return true;
    },
    reopenParams: () => ({ date, resume: true }),
  });

  const goTo = async (next: string) => {
    if (!/^\d{4}-\d\d-\d\d$/.test(next) || !(await discardProfile())) return;
    setProfileEdit(null);
    setSettings(null);
    setDetail({ kind: 'none' });
    setDate(next);
  };

  const closeSettings = () => {
    setProfileEdit(null);
    setSettings(null);
  };

  // Escape closes what is open here, innermost first; only then the panel itself.
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Escape' || event.defaultPrevented) return;
    if (settings) void discardProfile().then((yes) => yes && closeSettings());
    else if (detail.kind === 'editor' && detail.target.kind === 'draft') setDetail({ kind: 'batch' });
    else if (detail.kind !== 'none') setDetail({ kind: 'none' });
    else return;
    event.preventDefault();
    event.stopPropagation();
  };

  const act = (run: () => Promise<unknown>) =>
    void guard(run).then((done) => {
      if (done.ok) showOutcome(done.value as Outcome);
      day.refresh();
    });
  const gapAction = (item: DayItem, action: string) => act(() => invoke('core.dayGapAction', { date, action, start: item.start, end: item.end }));
  const fill = (item: DayItem, projectId: string, activityId: string) => act(() => invoke('core.dayFillGap', { date, start: item.start, end: item.end, projectId, activityId }));
  const open = (target: EditorTarget) => {
    setSettings(null);
    setDetail({ kind: 'editor', target });
  };

  const openItem = async (item: DayItem) => {
    if (item.type === 'ignored') {
      const yes = await confirm({
        title: t('dayReconstruct.restoreGap'),
        message: `${item.startText}–${item.endText}`,
        confirmLabel: t('dayReconstruct.restoreGap'),
        cancelLabel: t('dayReconstruct.cancel'),
      });
      if (yes) gapAction(item, 'restoreEmpty');
      return;
    }
    if (item.type === 'entry') {
      if (item.entry?.id) open({ kind: 'entry', start: item.start, end: item.end, entryId: item.entry.id });
      return;
    }
    open({ kind: item.type, start: item.start, end: item.end });
  };

  const reviewAll = async () => {
    const done = await guard(() => invoke('core.dayBatchGenerate', { date }));
    if (!done.ok) return;
    notify.info(done.value);
    setSettings(null);
    setDetail({ kind: 'batch' });
    batchQuery.refresh();
  };

  const gapMenu = (item: DayItem): MenuItem[] => {
    const gap = item.gap!;
    const items: MenuItem[] = [];
    if (gap.fillWith) items.push({ id: 'fill-with', label: gap.fillWith.menuLabel, onSelect: () => fill(item, gap.fillWith!.projectId, gap.fillWith!.activityId) });
    items.push(
      { id: 'like-before', label: t('dayReconstruct.likeBefore'), disabled: !gap.likeBefore, onSelect: () => fill(item, gap.likeBefore!.projectId, gap.likeBefore!.activityId) },
      { id: 'like-after', label: t('dayReconstruct.likeAfter'), disabled: !gap.likeAfter, onSelect: () => fill(item, gap.likeAfter!.projectId, gap.likeAfter!.activityId) },
      { id: 'mark-break', label: t('dayReconstruct.markBreak'), onSelect: () => gapAction(item, 'markBreak') },
      { id: 'leave-empty', label: t('dayReconstruct.leaveEmpty'), onSelect: () => gapAction(item, 'leaveEmpty') },
      { id: 'extend-previous', label: t('dayReconstruct.extendPrevious'), disabled: !gap.canExtendPrevious, onSelect: () => gapAction(item, 'extendPrevious') },
      { id: 'move-following', label: t('dayReconstruct.moveFollowing'), disabled: !gap.canMoveFollowing, onSelect: () => gapAction(item, 'moveFollowing') },
    );
    return items;
  };

  if (!view) return null;
  const firstGap = view.items.find((item) => item.type === 'gap');

  return (
    <div class="day-reconstruct" onKeyDown={onKeyDown} data-testid="day-reconstruct">
      <header class="day-reconstruct-head">
        <div class="day-date-row" data-help-id="tallyhour.day-reconstruct.date">
          <button type="button" class="icon-button" aria-label={t('dayReconstruct.previousDay')} title={t('dayReconstruct.previousDay')} onClick={() => void goTo(view.previousDate)}>
            <Icon name="caret-left" />
          </button>
          <TextField id="day-reconstruct-date" label={t('dayReconstruct.date')} type="date" value={date} onInput={(next) => void goTo(next)} />
          <button type="button" class="icon-button" aria-label={t('dayReconstruct.nextDay')} title={t('dayReconstruct.nextDay')} onClick={() => void goTo(view.nextDate)}>
            <Icon name="caret-right" />
          </button>
        </div>
        <p class="day-gap-count" role="status" data-testid="day-gap-count">
          {view.gapText}
        </p>
        <div class="form-actions">
          <button type="button" class="button" data-testid="day-open-profile" aria-pressed={settings === 'profile'} onClick={() => setSettings('profile')}>
            <Icon name="calendar-check" />
            <span>{t('dayReconstruct.weeklyProfile')}</span>
          </button>
          <button type="button" class="button" data-testid="day-open-override" aria-pressed={settings === 'override'} onClick={() => void discardProfile().then((yes) => yes && (setProfileEdit(null), setSettings('override')))}>
            <Icon name="calendar-dot" />
            <span>{t('dayReconstruct.dayOverride')}</span>
          </button>
        </div>
      </header>
      <div class="day-reconstruct-body">
        <div class="day-left">
        <ol class="day-timeline" aria-label={t('dayReconstruct.timeline')} data-testid="day-timeline">
          {view.items.map((item) => (
            <li key={item.key} class={`day-item day-item-${item.type}`} data-testid={`day-item-${item.type}`}>
              <button type="button" class="day-item-open" onClick={() => void openItem(item)} data-help-id={item.type === 'gap' ? 'tallyhour.day-reconstruct.gap' : undefined}>
                {item.entry?.projectColor && <span class="day-swatch" style={{ background: item.entry.projectColor }} aria-hidden="true" />}
                <span>{itemLabel(item)}</span>
                {item.entry?.locked && <span class="badge">{item.entry.running ? t('dayReconstruct.running') : t('dayReconstruct.invoicedLocked')}</span>}
              </button>
              {item.gap && (
                <span class="day-gap-actions">
                  {item.gap.best && <small class="hint">{`${item.gap.best.label} · ${item.gap.best.reasonText}`}</small>}
                  {item.gap.best && (
                    <button type="button" class="button button-primary" title={item.gap.fillTooltip ?? undefined} data-testid="day-fill-gap" onClick={() => fill(item, item.gap!.best!.projectId, item.gap!.best!.activityId)}>
                      {t('dayReconstruct.fillGapNow')}
                    </button>
                  )}
                  <Menu label={t('dayReconstruct.moreActions')} items={gapMenu(item)} testId={`day-gap-menu-${item.start}`} />
                </span>
              )}
            </li>
          ))}
        </ol>
        {view.mergeGroups.length > 0 && (
          <div class="day-merge">
            {view.mergeGroups.map((group) => (
              <button key={group.entryIds.join(',')} type="button" class="button" onClick={() => act(() => invoke('core.dayMerge', { date, entryIds: group.entryIds }))}>
                <Icon name="arrows-in-line-vertical" />
                <span>{`${t('dayReconstruct.mergeEntries')} (${group.entryIds.length})`}</span>
              </button>
            ))}
          </div>
        )}
        </div>
        <aside class="day-detail" aria-label={t('dayReconstruct.panelTitle')}>
          {settings === 'profile' && profile ? (
            <DayProfile view={profile} onEdit={setProfileEdit} onClose={closeSettings} />
          ) : settings === 'override' && dayOverride ? (
            <DayOverride view={dayOverride} onClose={closeSettings} />
          ) : detail.kind === 'editor' ? (
            <DayEditor
              date={date}
              target={detail.target}
              onDone={() => setDetail(detail.target.kind === 'draft' ? { kind: 'batch' } : { kind: 'none' })}
              onOpenGap={(start, end) => open({ kind: 'gap', start, end })}
              onDraftSaved={() => {
                setDetail({ kind: 'batch' });
                batchQuery.refresh();
              }}
            />
          ) : detail.kind === 'batch' && batch?.open ? (
            <DayBatch
              date={date}
              batch={batch}
              onEdit={(draft) => open({ kind: 'draft', start: 0, end: 0, draftId: draft.id })}
              onChanged={() => batchQuery.refresh()}
              onCreated={() => {
                setDetail({ kind: 'none' });
                day.refresh();
              }}
            />
          ) : (
            <div class="day-empty-detail">
              <p class="hint">{t('dayReconstruct.emptyDetail')}</p>
              <div class="form-actions">
                {firstGap && (
                  <button type="button" class="button" data-testid="day-review-first" onClick={() => open({ kind: 'gap', start: firstGap.start, end: firstGap.end })}>
                    {t('dayReconstruct.reviewFirst')}
                  </button>
                )}
                {view.gapCount > 0 && (
                  <button type="button" class="button" title={t('dayReconstruct.reviewAllHint')} data-testid="day-review-all" onClick={() => void (view.hasDrafts ? setDetail({ kind: 'batch' }) : reviewAll())}>
                    {t('dayReconstruct.reviewAll')}
                  </button>
                )}
                {view.canUndoLast && (
                  <button type="button" class="button button-ghost" data-testid="day-undo-last" onClick={() => act(() => invoke('core.dayUndoLastCreated', {}))}>
                    {t('dayReconstruct.undoLast')}
                  </button>
                )}
              </div>
            </div>
          )}
        </aside>
      </div>
    </div>
  );
}
