// The calendar's modes: the switch between time tracking and the modes of plugins, the showing of
// other modes' items behind the entries, and a mode's filters, toolbar, sync state and item menu.
import { useEffect, useState } from 'preact/hooks';
import { invoke, type CalendarModeBand, type CalendarModeItem, type CalendarModes, type CalendarModeMenuEntry, type CalendarModeWeek } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import type { MenuItem } from '../components/Menu';
import { t } from '../i18n/i18n';
import { confirm } from '../services/confirm';
import { guard } from '../services/guard';
import { pluginView } from '../plugins/registry';
import { notify } from '../services/notices';
import { itemRef, type EditorTarget } from './ModeGrid';
import { PointerMenu } from './EntryMenu';

/** The modes to choose from; nothing while time tracking is the only one. */
export function ModeSwitch({ modes, active, onChoose }: { modes: CalendarModes['modes']; active: string; onChoose: (key: string) => void }) {
  if (modes.length < 2) return null;
  return (
    <div class="calendar-views calendar-modes" role="group" aria-label={t('calendar.modes.switch')} data-testid="calendar-modes">
      {modes.map((mode) => (
        <button
          key={mode.key}
          type="button"
          class={`button${mode.key === active ? ' button-primary' : ''}`}
          aria-pressed={mode.key === active}
          data-testid={`calendar-mode-${mode.key}`}
          onClick={() => mode.key !== active && onChoose(mode.key)}
        >
          <Icon name={mode.icon} />
          <span>{mode.label}</span>
        </button>
      ))}
    </div>
  );
}

/** "Appointments behind time tracking", offered while some mode has items to show there. */
export function BackgroundToggle({ shown, onChange }: { shown: boolean; onChange: (shown: boolean) => void }) {
  return (
    <label class="check calendar-background-toggle">
      <input type="checkbox" checked={shown} data-testid="calendar-background-toggle" onChange={(event) => onChange(event.currentTarget.checked)} />
      <span>{t('calendar.modes.background')}</span>
    </label>
  );
}

/**
 * A mode's own bar: its filters (switched on and off), its toolbar actions (asking first where the
 * mode wants a confirmation) and its sync state with the sync.
 */
export function ModeToolbar({ view, onChanged }: { view: CalendarModeWeek; onChanged: () => void }) {
  const mode = view.mode;
  const [busy, setBusy] = useState(false);
  const run = async (action: () => Promise<null>) => {
    setBusy(true);
    const done = await guard(action);
    setBusy(false);
    if (done.ok) onChanged();
  };
  const act = async (action: CalendarModeWeek['toolbar'][number]) => {
    const question = action.confirm;
    if (
      question &&
      !(await confirm({ title: question.title, message: question.message, confirmLabel: question.confirmLabel ?? action.label, cancelLabel: t('common.cancel'), tone: question.tone }))
    )
      return;
    await run(() => invoke('core.calendarModeToolbar', { mode, view: view.view, date: view.date, actionId: action.id }));
  };
  return (
    <div class="calendar-mode-bar" data-testid="calendar-mode-bar">
      {view.filters.length > 0 && (
        <div class="calendar-mode-filters" role="group" aria-label={view.filtersLabel}>
          <span class="calendar-mode-filters-label">{view.filtersLabel}</span>
          {view.filters.map((filter) => (
            <button
              key={filter.id}
              type="button"
              class={`chip${filter.visible ? ' chip-on' : ''}`}
              style={filter.hue === null ? undefined : { '--hue': String(filter.hue) }}
              aria-pressed={filter.visible}
              disabled={!view.canFilter}
              data-testid={`calendar-mode-filter-${filter.id}`}
              onClick={() => void run(() => invoke('core.calendarModeFilter', { mode, filterId: filter.id, visible: !filter.visible }))}
            >
              <span class="calendar-mode-swatch" aria-hidden="true" />
              {filter.label}
            </button>
          ))}
        </div>
      )}
      {view.toolbar.map((action) => (
        <button
          key={action.id}
          type="button"
          class={action.iconOnly ? 'icon-button' : 'button'}
          disabled={action.disabled || busy}
          aria-label={action.iconOnly ? action.label : undefined}
          title={action.iconOnly ? action.label : undefined}
          data-testid={`calendar-mode-action-${action.id}`}
          onClick={() => void act(action)}
        >
          {action.icon && <Icon name={action.icon} />}
          {!action.iconOnly && <span>{action.label}</span>}
        </button>
      ))}
      {view.sync && (
        <span class={`calendar-mode-sync calendar-mode-sync-${view.sync.status}`} role="status" data-testid="calendar-mode-sync">
          {view.sync.label}
        </span>
      )}
      {view.canSync && (
        <button type="button" class="button button-ghost" disabled={busy || view.sync?.status === 'syncing'} data-testid="calendar-mode-sync-now" onClick={() => void run(() => invoke('core.calendarModeSync', { mode }))}>
          <Icon name="arrows-clockwise" />
          <span>{t('calendar.modes.sync')}</span>
        </button>
      )}
    </div>
  );
}

export interface ModeMenuRequest {
  item: CalendarModeItem | CalendarModeBand;
  x: number;
  y: number;
}

interface ModeItemMenuProps {
  mode: string;
  request: ModeMenuRequest;
  onClose: () => void;
  /** Opens the item, for the entry that says so. */
  onOpen: (item: ModeMenuRequest['item']) => void;
  onChanged: () => void;
}

/** An item's context menu as its mode offers it now; choosing an entry hands it to the mode, or opens the item. */
export function ModeItemMenu({ mode, request, onClose, onOpen, onChanged }: ModeItemMenuProps) {
  const [entries, setEntries] = useState<CalendarModeMenuEntry[] | null>(null);
  const ref = itemRef(mode, request.item);
  useEffect(() => {
    void guard(() => invoke('query.calendarModeMenu', ref)).then((answer) => (answer.ok && answer.value.length > 0 ? setEntries(answer.value) : onClose()));
  }, []);
  if (!entries) return null;
  const items: MenuItem[] = entries.map((entry) => ({
    id: entry.id,
    label: entry.label,
    icon: entry.icon ?? undefined,
    danger: entry.danger,
    disabled: entry.disabled,
    onSelect: () =>
      entry.opens
        ? onOpen(request.item)
        : void guard(() => invoke('core.calendarModeMenuSelect', { ...ref, entryId: entry.id })).then((done) => {
        if (done.ok) onChanged();
      }),
  }));
  return <PointerMenu label={t('calendar.modes.itemMenu', { item: request.item.title })} items={items} x={request.x} y={request.y} testId="calendar-mode-menu" onClose={onClose} />;
}

/** The mode's editor, opened on an item or on a span drawn for a new one; nothing when the plugin has no such view. */
export function ModeEditor({ view, target, onClose }: { view: CalendarModeWeek; target: EditorTarget; onClose: () => void }) {
  const Editor = view.editor ? pluginView('calendarEditor', view.editor) : undefined;
  useEffect(() => {
    if (!Editor) {
      notify.error(t('calendar.modes.unavailable'));
      onClose();
    }
  }, [Editor]);
  if (!Editor) return null;
  return <Editor mode={view.mode} item={target.item} span={target.span} onClose={onClose} />;
}
