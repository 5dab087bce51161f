import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../../bridge/bridge';
import { Modal } from '../../components/Modal';
import { SelectField, TextField } from '../../components/fields';
import { t } from '../../i18n/i18n';
import { refusalMessage } from '../../services/guard';
import type { CalendarEditorProps } from '../views';
import type { DraftEditorView, DraftForm } from './types';

/** Reviews one proposal: its notices, fields and commits; saves, approves or rejects it. */
export function GitDraftEditor({ item, onClose }: CalendarEditorProps) {
  const draftId = item ? String(item.itemId) : '';
  const [view, setView] = useState<DraftEditorView | null | undefined>(undefined);
  const [form, setForm] = useState<DraftForm | null>(null);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    void invoke('query.gitDraft', { draftId }).then((answer) => {
      const loaded = answer as DraftEditorView | null;
      setView(loaded);
      if (loaded) setForm(loaded.form);
    });
  }, [draftId]);

  // A proposal that is gone closes the editor at once.
  useEffect(() => {
    if (view === null) onClose();
  }, [view]);
  if (!view || !form) return null;

  const edit = (changes: Partial<DraftForm>) => setForm((old) => (old ? { ...old, ...changes } : old));
  const activities = view.activities[form.projectId] ?? [];
  const run = async (action: () => Promise<unknown>) => {
    setBusy(true);
    setError('');
    try {
      await action();
      onClose();
    } catch (reason) {
      setError(refusalMessage(reason));
    } finally {
      setBusy(false);
    }
  };
  const save = (approve: boolean) => run(() => invoke('core.gitSaveDraft', { draftId, form, approve }));
  const reject = () => run(() => invoke('core.gitRejectDraft', { draftId }));
  const nextDay = form.end !== '' && form.start !== '' && form.end <= form.start;

  return (
    <Modal labelledBy="git-draft-title" onEscape={onClose} class="git-draft-editor" testId="git-draft-editor">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void save(false);
        }}
      >
        <h2 id="git-draft-title">{t('gitActivity.editor.title')}</h2>
        <p class="hint" data-testid="git-draft-repository">
          {t('gitActivity.editor.repository')}: {view.repository}
        </p>
        <div class="git-draft-body">
          {view.notices.map((notice) => (
            <p key={notice.text} class={`banner ${notice.tone === 'danger' ? 'banner-error' : 'banner-warn'}`} data-testid="git-draft-notice">
              {notice.text}
            </p>
          ))}
          <SelectField
            id="git-draft-project"
            label={t('gitActivity.editor.project')}
            value={form.projectId}
            options={[{ value: '', label: t('gitActivity.noProject') }, ...view.projects.map((project) => ({ value: project.id, label: project.name }))]}
            onChange={(projectId) =>
              edit({ projectId, activityId: (view.activities[projectId] ?? []).some((a) => a.id === form.activityId) ? form.activityId : '' })
            }
          />
          <SelectField
            id="git-draft-activity"
            label={t('gitActivity.editor.activity')}
            value={form.activityId}
            options={[{ value: '', label: t('gitActivity.editor.noActivity') }, ...activities.map((activity) => ({ value: activity.id, label: activity.name }))]}
            onChange={(activityId) => edit({ activityId })}
          />
          <div class="git-draft-times">
            <TextField id="git-draft-date" type="date" label={t('gitActivity.editor.date')} value={form.date} onInput={(date) => edit({ date })} />
            <TextField id="git-draft-start" type="time" label={t('gitActivity.editor.start')} value={form.start} onInput={(start) => edit({ start })} />
            <TextField
              id="git-draft-end"
              type="time"
              label={t('gitActivity.editor.end')}
              value={form.end}
              onInput={(end) => edit({ end })}
              hint={nextDay ? t('gitActivity.editor.nextDay') : undefined}
            />
          </div>
          <TextField id="git-draft-note" multiline label={t('gitActivity.editor.note')} value={form.note} maxLength={view.noteLimit} onInput={(note) => edit({ note })} />
          <h3 id="git-draft-commits">{view.commitsTitle}</h3>
          <ul class="git-commit-list" aria-labelledby="git-draft-commits" data-testid="git-draft-commits">
            {view.commits.map((commit) => (
              <li key={commit.sha}>
                <code>{commit.sha}</code> <span class="hint">{commit.time}</span> {commit.subject}
              </li>
            ))}
          </ul>
          {error && (
            <p class="hint hint-error" role="alert" data-testid="git-draft-error">
              {error}
            </p>
          )}
        </div>
        <div class="dialog-actions">
          <button type="button" class="button button-danger" disabled={busy} onClick={() => void reject()} data-testid="git-draft-reject">
            {t('gitActivity.reject')}
          </button>
          <button type="button" class="button" disabled={busy} onClick={onClose}>
            {t('gitActivity.editor.close')}
          </button>
          <button type="submit" class="button" disabled={busy} data-testid="git-draft-save">
            {t('gitActivity.editor.save')}
          </button>
          <button
            type="button"
            class="button button-primary"
            disabled={busy || view.conflict}
            onClick={() => void save(true)}
            data-testid="git-draft-approve"
          >
            {t('gitActivity.approve')}
          </button>
        </div>
      </form>
    </Modal>
  );
}
