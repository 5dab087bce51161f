import { useEffect, useRef, useState } from 'preact/hooks';
import { invoke, type EntryTagMenu } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { guard } from '../services/guard';

export interface TagSlotLook {
  hues: number[];
  label: string;
}

interface EntryTagSlotProps {
  entryIds: string[];
  /** The row's look (hues, accessible label); absent for a selection, which shows its summary text. */
  look?: TagSlotLook;
  disabled: boolean;
  testId: string;
  /**
   * For a selection whose changes wait for the batch's Apply: the changes chosen so far (tag id →
   * on/off) and the call that records one. Without it a tick applies at once.
   */
  pending?: { changes: Record<string, boolean>; change: (tagId: string, on: boolean) => void };
}

/**
 * The tag button of an entry or a selection: a tag icon in the hue of the first tag (two icons for
 * several, an outline without tags) or the selection's summary, and a menu of check items, "Remove
 * all tags" and "Manage tags", as the core lists them. Arrow keys, Home/End, Escape and Tab work as
 * in native menus.
 */
export function EntryTagSlot({ entryIds, look, disabled, testId, pending }: EntryTagSlotProps) {
  const [menu, setMenu] = useState<EntryTagMenu | null>(null);
  const [open, setOpen] = useState(false);
  const [focusIndex, setFocusIndex] = useState(0);
  const trigger = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const idsKey = entryIds.join('\n');

  const load = async () => {
    const answer = await guard(() => invoke('query.entryTagMenu', { entryIds }));
    if (answer.ok) setMenu(answer.value);
    return answer.ok ? answer.value : null;
  };
  // A selection shows its summary at once; a row asks only when its menu opens.
  useEffect(() => {
    if (!look) void load();
  }, [idsKey]);

  useEffect(() => {
    if (!open) return;
    list.current?.querySelectorAll<HTMLElement>('[role^="menuitem"]')[focusIndex]?.focus();
  }, [open, focusIndex, menu]);

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: PointerEvent) => {
      const target = event.target as Node;
      if (!list.current?.contains(target) && !trigger.current?.contains(target)) setOpen(false);
    };
    document.addEventListener('pointerdown', onPointer);
    return () => document.removeEventListener('pointerdown', onPointer);
  }, [open]);

  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) trigger.current?.focus();
  };

  const openMenu = async (last = false) => {
    const loaded = await load();
    if (!loaded) return;
    const count = loaded.items.length + 1 + (loaded.manage ? 1 : 0);
    setFocusIndex(last ? count - 1 : 0);
    setOpen(true);
  };

  const checkedOf = (tagId: string, stored: boolean) => pending?.changes[tagId] ?? stored;

  const toggle = async (tagId: string, on: boolean) => {
    if (pending) {
      pending.change(tagId, on);
      return;
    }
    const done = await guard(() => invoke('core.setEntryTag', { entryIds, tagId, on }));
    if (done.ok) await load();
  };

  const removeAll = async () => {
    close(true);
    await guard(() => invoke('core.removeEntryTags', { entryIds }));
  };

  const manage = () => {
    close(false);
    void guard(() => invoke('core.openTagManager', {}));
  };

  const onMenuKey = (event: KeyboardEvent) => {
    const items = Array.from(list.current?.querySelectorAll<HTMLButtonElement>('[role^="menuitem"]') ?? []);
    const enabled = items.map((item, index) => (item.disabled ? -1 : index)).filter((index) => index >= 0);
    const step = (delta: number) => {
      const position = enabled.indexOf(focusIndex);
      const next = enabled[(position + delta + enabled.length) % enabled.length];
      if (next !== undefined) setFocusIndex(next);
    };
    const keys: Record<string, () => void> = {
      ArrowDown: () => step(1),
      ArrowUp: () => step(-1),
      Home: () => enabled[0] !== undefined && setFocusIndex(enabled[0]),
      End: () => enabled.length > 0 && setFocusIndex(enabled[enabled.length - 1]!),
      Escape: () => close(true),
    };
    if (event.key === 'Tab') return close(false);
    const handler = keys[event.key];
    if (handler) {
      event.preventDefault();
      event.stopPropagation();
      handler();
    }
  };

  const [first, second] = look?.hues ?? [];
  const label = look?.label ?? menu?.title ?? '';
  const itemCount = menu?.items.length ?? 0;
  return (
    <div class="menu entry-tag-slot" onClick={(event) => event.stopPropagation()}>
      <button
        ref={trigger}
        type="button"
        class={look ? 'icon-button entry-tag-button' : 'button entry-tag-summary'}
        aria-label={label}
        title={label}
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={disabled}
        data-testid={testId}
        onClick={() => (open ? close(false) : void openMenu())}
        onKeyDown={(event) => {
          if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
            event.preventDefault();
            void openMenu(event.key === 'ArrowUp');
          }
        }}
        onContextMenu={(event) => {
          event.preventDefault();
          if (!disabled) void openMenu();
        }}
      >
        {!look ? (
          <>
            <Icon name="tag" />
            <span>{label}</span>
          </>
        ) : first === undefined ? (
          <Icon name="tag" />
        ) : (
          <span class="entry-tag-icons">
            <span style={{ color: `hsl(${first} 65% 45%)` }}>
              <Icon name="tag" weight="fill" />
            </span>
            {second !== undefined && (
              <span class="entry-tag-second" style={{ color: `hsl(${second} 65% 45%)` }}>
                <Icon name="tag" weight="fill" />
              </span>
            )}
          </span>
        )}
      </button>
      {open && menu && (
        <div ref={list} class="menu-list" role="menu" aria-label={label} onKeyDown={onMenuKey} data-testid={`${testId}-menu`}>
          {menu.items.map((item, index) => {
            const checked = checkedOf(item.tagId, item.checked);
            return (
              <button
                key={item.tagId}
                type="button"
                role="menuitemcheckbox"
                aria-checked={checked}
                class="menu-item"
                tabIndex={index === focusIndex ? 0 : -1}
                disabled={menu.disabled}
                data-testid={`${testId}-tag-${item.tagId}`}
                onClick={() => void toggle(item.tagId, !checked)}
              >
                <span style={{ color: `hsl(${item.hue} 65% 45%)` }}>
                  <Icon name={checked ? 'check-square' : 'square'} />
                </span>
                <span>{item.label}</span>
              </button>
            );
          })}
          <hr role="separator" />
          <button
            type="button"
            role="menuitem"
            class="menu-item"
            tabIndex={focusIndex === itemCount ? 0 : -1}
            disabled={menu.disabled || menu.removeAll.disabled}
            data-testid={`${testId}-remove-all`}
            onClick={() => void removeAll()}
          >
            <span>{menu.removeAll.label}</span>
          </button>
          {menu.manage && (
            <button type="button" role="menuitem" class="menu-item" tabIndex={focusIndex === itemCount + 1 ? 0 : -1} data-testid={`${testId}-manage`} onClick={manage}>
              <span>{menu.manage}</span>
            </button>
          )}
        </div>
      )}
    </div>
  );
}
