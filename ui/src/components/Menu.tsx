import { useEffect, useRef, useState } from 'preact/hooks';
import { Icon } from './Icon';

export interface MenuItem {
  id: string;
  label: string;
  icon?: string;
  disabled?: boolean;
  /** Shown as a tooltip; explains why an item is disabled. */
  hint?: string;
  danger?: boolean;
  onSelect: () => void;
}

interface MenuProps {
  label: string;
  items: MenuItem[];
  testId: string;
  icon?: string;
}

/** A button with a pop-up menu; arrow keys, Home/End, Escape and Tab work as in native menus. */
export function Menu({ label, items, testId, icon = 'dots-three-vertical' }: MenuProps) {
  const [open, setOpen] = useState(false);
  const [focusIndex, setFocusIndex] = useState(0);
  const trigger = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const enabled = items.map((item, index) => (item.disabled ? -1 : index)).filter((index) => index >= 0);

  useEffect(() => {
    if (!open) return;
    list.current?.querySelectorAll<HTMLElement>('[role="menuitem"]')[focusIndex]?.focus();
  }, [open, focusIndex]);

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: PointerEvent) => {
      const target = event.target as Node;
      if (!list.current?.contains(target) && !trigger.current?.contains(target)) setOpen(false);
    };
    document.addEventListener('pointerdown', onPointer);
    return () => document.removeEventListener('pointerdown', onPointer);
  }, [open]);

  const openAt = (index: number | undefined) => {
    if (index === undefined) return;
    setFocusIndex(index);
    setOpen(true);
  };

  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) trigger.current?.focus();
  };

  const step = (delta: number) => {
    const position = enabled.indexOf(focusIndex);
    const next = enabled[(position + delta + enabled.length) % enabled.length];
    if (next !== undefined) setFocusIndex(next);
  };

  const onTriggerKey = (event: KeyboardEvent) => {
    // Enter and Space arrive as the button's own click, which opens on the first item.
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      openAt(enabled[0]);
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      openAt(enabled[enabled.length - 1]);
    }
  };

  const onMenuKey = (event: KeyboardEvent) => {
    const keys: Record<string, () => void> = {
      ArrowDown: () => step(1),
      ArrowUp: () => step(-1),
      Home: () => enabled[0] !== undefined && setFocusIndex(enabled[0]),
      End: () => enabled.length && setFocusIndex(enabled[enabled.length - 1]!),
      Escape: () => close(true),
    };
    if (event.key === 'Tab') {
      close(false);
      return;
    }
    const handler = keys[event.key];
    if (handler) {
      event.preventDefault();
      event.stopPropagation();
      handler();
    }
  };

  const select = (item: MenuItem) => {
    if (item.disabled) return;
    close(true);
    item.onSelect();
  };

  return (
    <div class="menu">
      <button
        ref={trigger}
        type="button"
        class="icon-button"
        aria-label={label}
        title={label}
        aria-haspopup="menu"
        aria-expanded={open}
        data-testid={testId}
        onClick={(event) => {
          event.stopPropagation();
          open ? close(false) : openAt(enabled[0]);
        }}
        onKeyDown={onTriggerKey}
      >
        <Icon name={icon} weight="bold" />
      </button>
      {open && (
        <div ref={list} class="menu-list" role="menu" aria-label={label} onKeyDown={onMenuKey} data-testid={`${testId}-list`}>
          {items.map((item, index) => (
            <MenuItemButton key={item.id} item={item} focused={index === focusIndex} testId={testId} onSelect={select} />
          ))}
        </div>
      )}
    </div>
  );
}

/** One item of a menu list; only the focused one is in the tab order, as in native menus. */
export function MenuItemButton({ item, focused, testId, onSelect }: { item: MenuItem; focused: boolean; testId: string; onSelect: (item: MenuItem) => void }) {
  return (
    <button
      type="button"
      role="menuitem"
      class={`menu-item${item.danger ? ' menu-item-danger' : ''}`}
      tabIndex={focused ? 0 : -1}
      disabled={item.disabled}
      aria-disabled={item.disabled}
      title={item.hint}
      data-testid={`${testId}-${item.id}`}
      onClick={(event) => {
        event.stopPropagation();
        onSelect(item);
      }}
    >
      {item.icon && <Icon name={item.icon} />}
      <span>{item.label}</span>
    </button>
  );
}
