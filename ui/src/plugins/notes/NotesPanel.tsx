import { useEffect, useRef, useState } from 'preact/hooks';
import { invoke, type Note } from '../../bridge/bridge';
import { Icon } from '../../components/Icon';
import { formatLocale, t } from '../../i18n/i18n';
import { confirm } from '../../services/confirm';
import { guard } from '../../services/guard';
import { notify } from '../../services/notices';
import { useView } from '../../services/views';
import type { PluginPanelProps } from '../views';
import { MarkupView } from './MarkupView';
import { NoteSearch } from './NoteSearch';

/** Edits are stored this long after the last change; each change starts the wait again. */
const saveDelayMs = 400;

type NotesViewMode = 'source' | 'preview';

interface Draft {
  id: string;
  title: string;
  body: string;
  projectId: string;
  updatedAt: number;
}

function draftOf(note: Note): Draft {
  return { id: note.id, title: note.title, body: note.body, projectId: note.projectId ?? '', updatedAt: note.updatedAt };
}

function changedAt(epochMs: number): string {
  return new Intl.DateTimeFormat(formatLocale(), { dateStyle: 'medium', timeStyle: 'short' }).format(new Date(epochMs));
}

function listDate(epochMs: number): string {
  return new Intl.DateTimeFormat(formatLocale(), { day: '2-digit', month: '2-digit' }).format(new Date(epochMs));
}

/** The notes: a list with search beside an editor that shows a note's source or its rendering. */
export function NotesPanel(_props: PluginPanelProps) {
  const [draft, setDraft] = useState<Draft | null>(null);
  const [chosenView, setChosenView] = useState<NotesViewMode | null>(null);
  const draftRef = useRef<Draft | null>(null);
  draftRef.current = draft;
  const dirty = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const started = useRef(false);
  const focusTitle = useRef(false);

  const draftArgs = draft ? { draft: { id: draft.id, title: draft.title, body: draft.body, projectId: draft.projectId } } : {};
  const list = useView('query.notes', draftArgs, ['plugins', 'projects']);
  const data = list.data;
  const view: NotesViewMode = chosenView ?? data?.view ?? 'source';
  const markup = useView('query.noteMarkup', { body: draft?.body ?? '' }, [], view === 'preview' && draft !== null).data;

  const save = async () => {
    clearTimeout(timer.current);
    timer.current = undefined;
    const current = draftRef.current;
    if (!current || !dirty.current) return;
    dirty.current = false;
    const saved = await guard(() =>
      invoke('core.updateNote', { noteId: current.id, title: current.title, body: current.body, projectId: current.projectId }),
    );
    const note = saved.ok ? saved.value : null;
    if (note) setDraft((old) => (old && old.id === note.id ? { ...old, updatedAt: note.updatedAt } : old));
  };

  // Closing a note stores what is pending and drops the note when nothing is in it.
  const close = async () => {
    await save();
    const current = draftRef.current;
    if (current) await guard(() => invoke('core.closeNote', { noteId: current.id }));
  };

  const open = async (noteId: string | undefined) => {
    const note = noteId ? await guard(() => invoke('query.note', { noteId })) : null;
    const next = note?.ok && note.value ? draftOf(note.value) : null;
    draftRef.current = next;
    setDraft(next);
  };

  const select = async (noteId: string) => {
    if (noteId === draftRef.current?.id) return;
    await close();
    await open(noteId);
  };

  const edit = (changes: Partial<Pick<Draft, 'title' | 'body' | 'projectId'>>) => {
    const current = draftRef.current;
    if (!current) return;
    const next = { ...current, ...changes };
    draftRef.current = next;
    setDraft(next);
    dirty.current = true;
    clearTimeout(timer.current);
    timer.current = setTimeout(() => void save(), saveDelayMs);
  };

  const switchView = (next: NotesViewMode) => {
    setChosenView(next);
    void guard(() => invoke('core.setNotesView', { view: next }));
  };

  const create = async () => {
    await close();
    const created = await guard(() => invoke('core.createNote', {}));
    if (!created.ok) return;
    const next = draftOf(created.value);
    draftRef.current = next;
    setDraft(next);
    switchView('source');
    focusTitle.current = true;
  };

  const remove = async () => {
    const current = draftRef.current;
    if (!current) return;
    const editing = data?.editing?.id === current.id ? data.editing : null;
    if (!editing?.blank) {
      const sure = await confirm({
        title: t('notes.deleteNote'),
        message: t('notes.deleteConfirm', { title: editing?.title ?? t('notes.untitled') }),
        confirmLabel: t('notes.delete'),
        cancelLabel: t('common.cancel'),
        tone: 'danger',
        icon: 'trash',
      });
      if (!sure) return;
    }
    clearTimeout(timer.current);
    dirty.current = false;
    const deleted = await guard(() => invoke('core.deleteNote', { noteId: current.id }));
    if (!deleted.ok) return;
    const remaining = await guard(() => invoke('query.notes', {}));
    await open(remaining.ok ? remaining.value.rows[0]?.id : undefined);
    notify.success(t('notes.deleted'));
  };

  const toggleTask = async (line: number) => {
    const current = draftRef.current;
    if (!current) return;
    const toggled = await guard(() => invoke('query.noteTaskToggled', { body: current.body, line }));
    if (toggled.ok) edit({ body: toggled.value });
  };

  // On opening, the newest note is selected.
  useEffect(() => {
    if (started.current || !data) return;
    started.current = true;
    if (data.rows[0]) void open(data.rows[0].id);
  }, [data]);

  // Leaving the panel closes the note being edited.
  useEffect(() => () => void close(), []);

  useEffect(() => {
    if (!focusTitle.current || !draft) return;
    focusTitle.current = false;
    document.getElementById('note-title')?.focus();
  });

  if (!data) return <p class="hint">{t('common.loading')}</p>;

  const newButton = (
    <button type="button" class="button" onClick={() => void create()} data-testid="note-new">
      <Icon name="plus" />
      <span>{t('notes.newNote')}</span>
    </button>
  );

  return (
    <div class="notes-panel" data-testid="notes-panel">
      <div class="notes-sidebar">
        <NoteSearch onChoose={(noteId) => void select(noteId)} />
        {newButton}
        <ul class="notes-list" aria-label={t('notes.panelTitle')} data-testid="notes-list">
          {data.rows.map((row) => (
            <li key={row.id}>
              <button
                type="button"
                class={`notes-row${row.id === draft?.id ? ' active' : ''}`}
                aria-current={row.id === draft?.id ? 'true' : undefined}
                onClick={() => void select(row.id)}
                data-testid="note-row"
              >
                <span class="notes-row-head">
                  <strong class="notes-row-title">{row.title}</strong>
                  <span class="hint">{listDate(row.updatedAt)}</span>
                </span>
                {row.excerpt && <span class="notes-row-excerpt">{row.excerpt}</span>}
                {row.project && (
                  <span class="notes-row-project hint">
                    <span class={`color-dot${row.project.color ? ` color-${row.project.color}` : ' color-none'}`} aria-hidden="true" />
                    {row.project.name}
                  </span>
                )}
              </button>
            </li>
          ))}
        </ul>
      </div>
      <div class="notes-editor">
        {data.rows.length === 0 && !draft ? (
          <div class="empty-state" data-testid="notes-empty">
            <h3>{t('notes.emptyTitle')}</h3>
            <p class="hint">{t('notes.emptyText')}</p>
            {newButton}
          </div>
        ) : draft ? (
          <>
            <div class="notes-editor-head">
              <input
                id="note-title"
                class="input note-title"
                value={draft.title}
                maxLength={200}
                placeholder={t('notes.titlePlaceholder')}
                aria-label={t('notes.titlePlaceholder')}
                onInput={(event) => edit({ title: event.currentTarget.value })}
                data-testid="note-title"
              />
              <select
                class="input"
                value={draft.projectId}
                aria-label={t('notes.project')}
                onChange={(event) => edit({ projectId: event.currentTarget.value })}
                data-testid="note-project"
              >
                <option value="">{t('notes.noProject')}</option>
                {data.projects.map((project) => (
                  <option key={project.id} value={project.id}>
                    {project.name}
                  </option>
                ))}
              </select>
              <div class="segmented" role="group" aria-label={t('notes.viewSwitch')}>
                {(['source', 'preview'] as const).map((mode) => (
                  <button
                    key={mode}
                    type="button"
                    class={`segment${view === mode ? ' active' : ''}`}
                    aria-pressed={view === mode}
                    onClick={() => switchView(mode)}
                    data-testid={`note-view-${mode}`}
                  >
                    {t(`notes.${mode}`)}
                  </button>
                ))}
              </div>
            </div>
            {view === 'source' ? (
              <textarea
                class="input note-body"
                value={draft.body}
                maxLength={50000}
                placeholder={t('notes.bodyPlaceholder')}
                aria-label={t('notes.bodyPlaceholder')}
                onInput={(event) => edit({ body: event.currentTarget.value })}
                data-testid="note-body"
              />
            ) : (
              <div class="note-preview" data-testid="note-preview">
                {markup?.blank ? (
                  <p class="hint">{t('notes.emptyPreview')}</p>
                ) : (
                  markup && <MarkupView tree={markup.blocks} onToggleTask={(line) => void toggleTask(line)} />
                )}
              </div>
            )}
            <div class="notes-editor-foot">
              <span class="hint" data-testid="note-changed">
                {t('notes.changed', { time: changedAt(draft.updatedAt) })}
              </span>
              <button type="button" class="button button-danger" onClick={() => void remove()} data-testid="note-delete">
                <Icon name="trash" />
                <span>{t('notes.deleteNote')}</span>
              </button>
            </div>
          </>
        ) : null}
      </div>
    </div>
  );
}
