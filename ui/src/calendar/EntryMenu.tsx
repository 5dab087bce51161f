import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { invoke, type CalendarChoices, type CalendarEntrySegment, type CalendarWeek } from '../bridge/bridge';
import { MenuItemButton, type MenuItem } from '../components/Menu';
import { Modal } from '../components/Modal';
import { formatClock, formatDay, formatDuration } from '../format/format';
import { t } from '../i18n/i18n';
import { guard } from '../services/guard';
import { notify } from '../services/notices';

export interface MenuRequest {
  segment: CalendarEntrySegment;
  x: number;
  y: number;
}

interface EntryMenuProps {
  request: MenuRequest;
  view: CalendarWeek;
  onClose: () => void;
  onEdit: (segment: CalendarEntrySegment) => void;
  onDelete: (segment: CalendarEntrySegment) => void;
  onChangeProject: (segment: CalendarEntrySegment) => void;
  onDetails: (segment: CalendarEntrySegment) => void;
}

/** The context menu of an entry, at the pointer or the focused entry. */
export function EntryMenu({ request, view, onClose, onEdit, onDelete, onChangeProject, onDetails }: EntryMenuProps) {
  const { segment } = request;
  const entryId = segment.entryId!;
  const refused = (reason: string | undefined) => () => reason && notify.error(t(reason));
  const duplicate = (day: 'same' | 'previous' | 'next') => () =>
    void guard(() => invoke('core.calendarDuplicate', { entryId, day }), { success: 'entries.saved' });
  const fit = async () => {
    const candidates = await guard(() => invoke('query.calendarFitCandidates', { entryId, filter: view.filter }));
    if (!candidates.ok) return;
    await guard(() => invoke('core.fitEntry', { entryId, candidateIds: candidates.value.entryIds }), {
      success: (result) => ({ key: result.notice, kind: result.informational ? 'info' : 'success' }),
    });
  };
  const editable = segment.can.edit;
  const items: MenuItem[] = [
    { id: 'project', label: t('calendar.customerProject'), icon: 'folder-simple', onSelect: editable ? () => onChangeProject(segment) : refused(segment.reasons.edit) },
    { id: 'edit', label: t('calendar.edit'), icon: 'pencil-simple', onSelect: () => onEdit(segment) },
    { id: 'duplicate', label: t('calendar.duplicate'), icon: 'copy', onSelect: duplicate('same') },
    { id: 'duplicate-previous', label: t('calendar.duplicatePrevious'), icon: 'arrow-left', onSelect: duplicate('previous') },
    { id: 'duplicate-next', label: t('calendar.duplicateNext'), icon: 'arrow-right', onSelect: duplicate('next') },
    { id: 'fit', label: t('calendar.fitIn'), icon: 'arrows-in-line-horizontal', disabled: !segment.can.fit, onSelect: () => void fit() },
    { id: 'details', label: t('calendar.details'), icon: 'info', onSelect: () => onDetails(segment) },
    { id: 'delete', label: t('calendar.delete'), icon: 'trash', danger: true, onSelect: segment.can.delete ? () => onDelete(segment) : refused(segment.reasons.edit) },
  ];
  return <PointerMenu label={t('calendar.entryMenu', { entry: segment.projectName })} items={items} x={request.x} y={request.y} testId="calendar-menu" onClose={onClose} />;
}

interface PointerMenuProps {
  label: string;
  items: MenuItem[];
  x: number;
  y: number;
  testId: string;
  onClose: () => void;
}

/** A context menu at a point (the pointer, or the focused item); arrow keys, Escape and Tab as in native menus. */
export function PointerMenu({ label, items, x, y, testId, onClose }: PointerMenuProps) {
  const list = useRef<HTMLDivElement>(null);
  const previous = useRef<HTMLElement | null>(document.activeElement as HTMLElement | null);
  const [focus, setFocus] = useState(0);

  useLayoutEffect(() => {
    list.current?.querySelectorAll<HTMLElement>('[role="menuitem"]')[focus]?.focus();
  }, [focus]);
  useEffect(() => {
    const outside = (event: PointerEvent) => !list.current?.contains(event.target as Node) && onClose();
    document.addEventListener('pointerdown', outside);
    return () => document.removeEventListener('pointerdown', outside);
  }, []);

  const close = () => {
    onClose();
    previous.current?.focus();
  };
  const enabled = items.map((item, index) => (item.disabled ? -1 : index)).filter((index) => index >= 0);
  const step = (delta: number) => {
    const at = enabled.indexOf(focus);
    setFocus(enabled[(at + delta + enabled.length) % enabled.length]!);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      step(event.key === 'ArrowDown' ? 1 : -1);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close();
    } else if (event.key === 'Tab') {
      onClose();
    }
  };

  return (
    <div
      ref={list}
      class="menu-list calendar-menu"
      role="menu"
      aria-label={label}
      style={{ left: `${x}px`, top: `${y}px` }}
      onKeyDown={onKeyDown}
      data-testid={testId}
    >
      {items.map((item, index) => (
        <MenuItemButton
          key={item.id}
          item={item}
          focused={index === focus}
          testId={testId}
          onSelect={(chosen) => {
            close();
            chosen.onSelect();
          }}
        />
      ))}
    </div>
  );
}

/** "Customer/project": the projects that take entries, grouped by customer. */
export function ChangeProjectDialog({ segment, choices, onClose }: { segment: CalendarEntrySegment; choices: CalendarChoices; onClose: () => void }) {
  const [projectId, setProjectId] = useState(segment.projectId);
  const apply = async () => {
    const result = await guard(() => invoke('core.calendarChangeProject', { entryId: segment.entryId!, projectId }), { success: 'entries.updated' });
    if (result.ok) onClose();
  };
  return (
    <Modal labelledBy="calendar-project-title" onEscape={onClose} testId="calendar-project-dialog" initialFocus="#calendar-project-choice">
      <h2 id="calendar-project-title">{t('calendar.changeProjectTitle')}</h2>
      <div class="field">
        <label for="calendar-project-choice">{t('calendar.customerProject')}</label>
        <select id="calendar-project-choice" class="input" value={projectId} onChange={(event) => setProjectId(event.currentTarget.value)}>
          <ProjectOptions choices={choices} />
        </select>
      </div>
      <div class="dialog-actions">
        <button type="button" class="button" onClick={onClose}>
          {t('calendar.cancel')}
        </button>
        <button type="button" class="button button-primary" data-testid="calendar-project-apply" onClick={apply}>
          {t('calendar.apply')}
        </button>
      </div>
    </Modal>
  );
}

/** The projects that take entries as options, grouped by customer. */
export function ProjectOptions({ choices }: { choices: CalendarChoices }) {
  return (
    <>
      {choices.brush.map((group) => (
        <optgroup key={group.label} label={group.label}>
          {group.projects.map((project) => (
            <option key={project.value} value={project.value}>
              {project.label}
            </option>
          ))}
        </optgroup>
      ))}
    </>
  );
}

/** "Show details": the entry as the calendar knows it. */
export function DetailsDialog({ segment, onClose }: { segment: CalendarEntrySegment; onClose: () => void }) {
  return (
    <Modal labelledBy="calendar-details-title" onEscape={onClose} testId="calendar-details-dialog">
      <h2 id="calendar-details-title">{t('calendar.detailsTitle')}</h2>
      <dl class="calendar-details">
        <dt>{t('calendar.customerProject')}</dt>
        <dd>{segment.customerName ? `${segment.customerName} · ${segment.projectName}` : segment.projectName}</dd>
        <dt>{t('timesheet.column.activity')}</dt>
        <dd>{segment.activityName}</dd>
        <dt>{t('timesheet.column.date')}</dt>
        <dd>
          {formatDay(segment.itemStart)} {formatClock(segment.itemStart)}–{formatClock(segment.itemEnd)}
        </dd>
        <dt>{t('timesheet.column.duration')}</dt>
        <dd>{formatDuration(segment.itemEnd - segment.itemStart)}</dd>
        <dt>{t('timesheet.column.note')}</dt>
        <dd>{segment.note || t('calendar.noNote')}</dd>
      </dl>
      <div class="dialog-actions">
        <button type="button" class="button button-primary" onClick={onClose}>
          {t('calendar.close')}
        </button>
      </div>
    </Modal>
  );
}
