import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { focusables, inertBehind, trapTab } from './focus';

interface ModalProps {
  labelledBy: string;
  describedBy?: string;
  /** Called for Escape; omit where the dialog must not be dismissed that way. */
  onEscape?: () => void;
  role?: 'dialog' | 'alertdialog';
  class?: string;
  testId?: string;
  /** Selector of the element that gets the focus first; else the first focusable one. */
  initialFocus?: string;
  children: ComponentChildren;
}

/**
 * A modal layer that keeps the keyboard inside, makes the page behind it inert and gives the focus back
 * where it was on close.
 */
export function Modal({ labelledBy, describedBy, onEscape, role = 'dialog', class: extra, testId, initialFocus, children }: ModalProps) {
  const ref = useRef<HTMLDivElement>(null);
  const escape = useRef(onEscape);
  escape.current = onEscape;

  // A layout effect: the focus moves in as the dialog appears, before a click or key that follows at
  // once could land elsewhere and be taken away again by a later move.
  useLayoutEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    const root = ref.current!;
    const release = inertBehind(root.parentElement!);
    const target = (initialFocus && root.querySelector<HTMLElement>(initialFocus)) || focusables(root)[0] || root;
    target.focus();
    return () => {
      release();
      if (previous && document.contains(previous)) previous.focus();
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape' && escape.current) {
      // Only the top-most dialog reacts; an open confirmation above the settings closes alone.
      event.stopPropagation();
      event.preventDefault();
      escape.current();
      return;
    }
    trapTab(event, ref.current!);
  };

  return (
    <div class="modal-backdrop">
      <div
        ref={ref}
        class={`modal${extra ? ` ${extra}` : ''}`}
        role={role}
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-describedby={describedBy}
        tabIndex={-1}
        onKeyDown={onKeyDown}
        data-testid={testId}
      >
        {children}
      </div>
    </div>
  );
}
