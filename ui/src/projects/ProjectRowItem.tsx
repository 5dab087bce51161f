import { useEffect, useRef, useState } from 'preact/hooks';
import type { ProjectRow } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { Menu, type MenuItem } from '../components/Menu';
import { budgetText, formatDuration } from '../format/format';
import { t } from '../i18n/i18n';

interface Props {
  row: ProjectRow;
  currency: 'EUR' | 'USD';
  selected: boolean;
  readOnly: boolean;
  timerHere: boolean;
  dragged: boolean;
  renaming: boolean;
  onSelect: () => void;
  onDuplicate: () => void;
  onRenameStart: () => void;
  onRename: (name: string) => void;
  onRenameCancel: () => void;
  onEdit: () => void;
  onDelete: () => void;
  onMoveBy: (delta: number) => void;
  onDragStart: (event: PointerEvent) => void;
}

function RenameField({ initial, onSave, onCancel }: { initial: string; onSave: (name: string) => void; onCancel: () => void }) {
  const [value, setValue] = useState(initial);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  return (
    <input
      ref={input}
      class="input project-rename"
      value={value}
      maxLength={200}
      aria-label={t('projects.renameLabel')}
      data-testid="project-rename-input"
      onInput={(event) => setValue(event.currentTarget.value)}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          onSave(value);
        } else if (event.key === 'Escape') {
          event.preventDefault();
          event.stopPropagation();
          onCancel();
        }
      }}
    />
  );
}

export function ProjectRowItem(props: Props) {
  const { row, selected, readOnly, renaming } = props;
  const { project, can, reasons } = row;
  const why = (action: keyof typeof reasons) => (reasons[action] ? t(reasons[action]) : undefined);

  const items: MenuItem[] = [
    { id: 'duplicate', label: t('projects.menu.duplicate'), icon: 'copy', disabled: !can.duplicate, hint: why('duplicate'), onSelect: props.onDuplicate },
    { id: 'rename', label: t('projects.menu.rename'), icon: 'pencil-simple', disabled: !can.rename, hint: why('rename'), onSelect: props.onRenameStart },
    { id: 'edit', label: t('projects.menu.edit'), icon: 'sliders-horizontal', disabled: !can.edit, hint: why('edit'), onSelect: props.onEdit },
    { id: 'delete', label: t('projects.menu.delete'), icon: 'trash', danger: true, disabled: !can.delete, hint: why('delete'), onSelect: props.onDelete },
  ];

  const budget = row.budget;
  return (
    <li
      class={`project-row${selected ? ' selected' : ''}${props.dragged ? ' is-dragged' : ''}`}
      data-testid="project-row"
      data-project-id={project.id}
    >
      {can.move && (
        <button
          type="button"
          class="drag-handle"
          aria-label={t('projects.moveLabel', { name: project.name })}
          aria-describedby="project-move-help"
          data-testid="project-move-handle"
          onPointerDown={props.onDragStart}
          onKeyDown={(event) => {
            if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
              event.preventDefault();
              props.onMoveBy(event.key === 'ArrowUp' ? -1 : 1);
            }
          }}
        >
          <Icon name="dots-six-vertical" weight="bold" />
        </button>
      )}
      <span class={`color-dot${project.color ? ` color-${project.color}` : ' color-none'}`} aria-hidden="true" />
      {renaming ? (
        <RenameField initial={project.name} onSave={props.onRename} onCancel={props.onRenameCancel} />
      ) : (
        <button
          type="button"
          class="project-select"
          aria-current={selected ? 'true' : undefined}
          data-testid="project-select"
          onClick={props.onSelect}
        >
          <span class="project-name">
            {project.name}
            {props.timerHere && <Icon name="timer" weight="fill" class="timer-mark" />}
          </span>
          <span class="project-meta">
            <span class="project-customer">{row.customerName ?? t('projects.noCustomer')}</span>
            <span class="project-total" data-testid="project-total">
              <Icon name="clock" /> {formatDuration(row.totalMs)}
            </span>
          </span>
          {budget && (
            <span class={`project-budget budget-${budget.needsRate ? 'needs-rate' : budget.status}`} data-testid="project-budget">
              <span class="budget-text">{budgetText(budget, props.currency)}</span>
              {!budget.needsRate && (
                <span class="budget-bar" aria-hidden="true">
                  <span class="budget-fill" style={{ width: `${budget.fillPct}%` }} />
                </span>
              )}
            </span>
          )}
        </button>
      )}
      {!readOnly && !renaming && <Menu label={t('projects.menu.label', { name: project.name })} items={items} testId="project-menu" />}
    </li>
  );
}
