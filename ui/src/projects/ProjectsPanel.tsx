import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { invoke, type MainView, type ProjectRow as Row } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { t } from '../i18n/i18n';
import { confirm } from '../services/confirm';
import { guard } from '../services/guard';
import { notify } from '../services/notices';
import { useView } from '../services/views';
import { projectEditRequest } from '../invoices/state';
import { ProjectRowItem } from './ProjectRowItem';
import { ProjectSettingsCard } from './ProjectSettingsCard';
import { moveTarget, previewOrder } from './reorder';

interface Drag {
  id: string;
  from: number;
  over: number;
  pointerId: number;
}

/**
 * The projects list shows the rows the main view carries and asks for the next page when its end
 * scrolls into sight (or "Show more projects" is pressed), so a workspace of thousands of projects
 * renders what the user looks at. A selected project far down comes with its page after a gap,
 * whose button fills the gap a page at a time.
 */
export function ProjectsPanel({ view, onShowMore }: { view: MainView; onShowMore: () => void }) {
  const [newName, setNewName] = useState('');
  const [editingId, setEditingId] = useState<string | null>(null);
  const [renamingId, setRenamingId] = useState<string | null>(null);
  // The invoice panel's "Edit project" opens the project's settings card.
  const editRequest = projectEditRequest.value;
  useEffect(() => {
    if (!editRequest) return;
    setEditingId(editRequest);
    projectEditRequest.value = null;
  }, [editRequest]);
  const [drag, setDrag] = useState<Drag | null>(null);
  // The project being moved, and the order of the rows when the move began.
  const focusAfterMove = useRef<{ id: string; order: string } | null>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const moreRef = useRef<HTMLButtonElement>(null);

  const visible = view.projects;
  const readOnly = !view.canAddProject;
  const canReorder = visible.some((row) => row.can.move);
  const editing = visible.find((row) => row.project.id === editingId);
  const gap = view.projectGap;
  // Beyond a gap only its own button asks for more: the rows after it come once it is filled.
  const remaining = gap ? 0 : view.projectCount - view.projects.length;
  // Read ahead of any card, so that a card opens without waiting for another round trip (a new
  // project's card opens right after its creation).
  const customers = useView('query.customers', {}, ['customers'], !readOnly).data;

  useEffect(() => {
    const button = moreRef.current;
    if (!button || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver((seen) => {
      if (seen.some((entry) => entry.isIntersecting)) onShowMore();
    });
    observer.observe(button);
    return () => observer.disconnect();
  }, [view.projects.length, remaining > 0]);

  // The main view always carries the selected project's row; when the selection changes (a new
  // project, a pick from afar) its row scrolls into sight.
  useLayoutEffect(() => {
    const id = view.selectedProjectId;
    if (!id) return;
    listRef.current?.querySelector(`[data-project-id="${CSS.escape(id)}"]`)?.scrollIntoView({ block: 'nearest' });
  }, [view.selectedProjectId]);

  // The moved project's handle keeps the focus when its row changes place (moving a node can drop the
  // focus). Done as the rows are placed, before a key that follows could reach another control; and
  // not at all once the user has gone on to another control while the move was on its way.
  useLayoutEffect(() => {
    const pending = focusAfterMove.current;
    if (!pending || pending.order === rowOrder(visible)) return;
    focusAfterMove.current = null;
    const { id } = pending;
    const handle = listRef.current?.querySelector<HTMLElement>(`[data-project-id="${CSS.escape(id)}"] [data-testid="project-move-handle"]`);
    const active = document.activeElement;
    if (handle && (!active || active === document.body || active === handle)) handle.focus();
  });

  // Escape anywhere cancels a drag, whichever element has the focus at that moment.
  useEffect(() => {
    if (!drag) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      setDrag(null);
    };
    document.addEventListener('keydown', onKey, true);
    return () => document.removeEventListener('keydown', onKey, true);
  }, [drag]);

  const create = async (event: Event) => {
    event.preventDefault();
    const result = await guard(() => invoke('core.addProject', { name: newName }), { success: 'notices.projectCreated' });
    if (result.ok) {
      setNewName('');
      setEditingId(result.value.id);
    }
  };

  const select = (row: Row) => {
    if (row.project.id === view.selectedProjectId) return;
    if (!row.can.select) {
      if (row.reasons.select) notify.error(t(row.reasons.select));
      return;
    }
    void guard(() => invoke('core.selectProject', { projectId: row.project.id }));
  };

  const duplicate = (row: Row) =>
    guard(() => invoke('core.cloneProject', { projectId: row.project.id }), { success: 'notices.projectDuplicated' });

  const remove = async (row: Row) => {
    const yes = await confirm({
      title: t('projects.deleteTitle'),
      message: t('projects.deleteMessage', { name: row.project.name }),
      confirmLabel: t('common.delete'),
      cancelLabel: t('common.cancel'),
      tone: 'danger',
      icon: 'trash',
    });
    if (!yes) return;
    const result = await guard(() => invoke('core.deleteProject', { projectId: row.project.id }), {
      success: 'notices.projectDeleted',
    });
    if (result.ok && editingId === row.project.id) setEditingId(null);
  };

  const rename = async (row: Row, name: string) => {
    if (name.trim() === row.project.name) {
      setRenamingId(null);
      return;
    }
    const result = await guard(() => invoke('core.updateProject', { projectId: row.project.id, changes: { name } }), {
      success: 'notices.projectUpdated',
    });
    if (result.ok) setRenamingId(null);
  };

  const move = async (row: Row, toVisible: number) => {
    const from = visible.indexOf(row);
    if (!row.can.move || toVisible < 0 || toVisible >= visible.length || toVisible === from) return;
    focusAfterMove.current = { id: row.project.id, order: rowOrder(visible) };
    const before = moveTarget(view, from, toVisible);
    await guard(() => invoke('core.moveProject', before ? { projectId: row.project.id, beforeProjectId: before } : { projectId: row.project.id }));
  };

  const startDrag = (row: Row, event: PointerEvent) => {
    if (!row.can.move || event.button !== 0) return;
    const from = visible.indexOf(row);
    (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
    setDrag({ id: row.project.id, from, over: from, pointerId: event.pointerId });
  };

  const dragMove = (event: PointerEvent) => {
    if (!drag || event.pointerId !== drag.pointerId) return;
    const rows = Array.from(listRef.current?.querySelectorAll<HTMLElement>('[data-testid="project-row"]') ?? []);
    let over = rows.length - 1;
    for (let index = 0; index < rows.length; index++) {
      const box = rows[index]!.getBoundingClientRect();
      if (event.clientY < box.top + box.height / 2) {
        over = index;
        break;
      }
    }
    if (over !== drag.over) setDrag({ ...drag, over: Math.max(0, over) });
  };

  const endDrag = (event: PointerEvent) => {
    if (!drag || event.pointerId !== drag.pointerId) return;
    const current = drag;
    setDrag(null);
    const row = visible.find((candidate) => candidate.project.id === current.id);
    if (row && current.over !== current.from) void move(row, current.over);
  };

  const shown = drag ? previewOrder(visible, drag.from, drag.over) : visible;

  return (
    <aside class="panel projects-panel" aria-labelledby="projects-heading" data-testid="projects-panel">
      <div class="panel-head">
        <h2 id="projects-heading">{t('projects.title')}</h2>
        {readOnly && (
          <span class="badge" title={t('projects.readOnlyHint')}>
            <Icon name="lock-simple" /> {t('projects.readOnly')}
          </span>
        )}
      </div>

      {!readOnly && (
        <form class="inline-form" onSubmit={create}>
          <label class="visually-hidden" for="new-project-name">
            {t('projects.newProject')}
          </label>
          <input
            id="new-project-name"
            class="input"
            type="text"
            placeholder={t('projects.newProject')}
            value={newName}
            maxLength={200}
            onInput={(event) => setNewName(event.currentTarget.value)}
            data-testid="new-project-input"
          />
          <button type="submit" class="button button-primary" data-testid="create-project-button">
            <Icon name="plus" weight="bold" />
            <span>{t('projects.create')}</span>
          </button>
        </form>
      )}

      {canReorder && (
        <p id="project-move-help" class="visually-hidden">
          {t('projects.moveHelp')}
        </p>
      )}

      <ul
        ref={listRef}
        class={`project-list${drag ? ' dragging' : ''}`}
        aria-label={t('projects.title')}
        onPointerMove={dragMove}
        onPointerUp={endDrag}
        onPointerCancel={() => setDrag(null)}
      >
        {shown.flatMap((row, index) => {
          const item = (
            <ProjectRowItem
              key={row.project.id}
              row={row}
              currency={view.currency}
              selected={row.project.id === view.selectedProjectId}
              readOnly={readOnly}
              timerHere={view.timerProjectId === row.project.id}
              dragged={drag?.id === row.project.id}
              renaming={renamingId === row.project.id}
              onSelect={() => select(row)}
              onDuplicate={() => void duplicate(row)}
              onRenameStart={() => setRenamingId(row.project.id)}
              onRename={(name) => void rename(row, name)}
              onRenameCancel={() => setRenamingId(null)}
              onEdit={() => setEditingId(row.project.id)}
              onDelete={() => void remove(row)}
              onMoveBy={(delta) => void move(row, index + delta)}
              onDragStart={(event) => startDrag(row, event)}
            />
          );
          if (!gap || index !== gap.index) return [item];
          return [
            <li key="gap" class="project-gap">
              <button type="button" class="button button-ghost show-more" onClick={onShowMore} data-testid="projects-gap">
                {t('projects.showMore', { count: String(gap.count) })}
              </button>
            </li>,
            item,
          ];
        })}
      </ul>

      {remaining > 0 && (
        <button ref={moreRef} type="button" class="button button-ghost show-more" onClick={onShowMore} data-testid="projects-show-more">
          {t('projects.showMore', { count: String(remaining) })}
        </button>
      )}

      {editing && !readOnly && (
        <ProjectSettingsCard
          key={editing.project.id}
          row={editing}
          customers={customers}
          currency={view.currency}
          locked={!editing.can.edit}
          onClose={() => setEditingId(null)}
        />
      )}
    </aside>
  );
}

function rowOrder(rows: readonly Row[]): string {
  return rows.map((row) => row.project.id).join('\n');
}
