import { useEffect, useState } from 'preact/hooks';
import type { AppSettings } from '../bridge/bridge';
import { helpEntries, type HelpEntry } from './live-help';

type LiveHelpSettings = AppSettings['liveHelp'];

interface Shown {
  entry: HelpEntry;
  element: HTMLElement;
  top: number;
  left: number;
}

const hintId = 'live-help-hint';

function isDisabled(element: HTMLElement): boolean {
  return (element as HTMLButtonElement).disabled === true || element.getAttribute('aria-disabled') === 'true';
}

/**
 * Explains the element under the pointer or in focus when it is marked with the id of a live-help
 * entry (`data-help-id`): after the delay the settings give, a hint shows its title, in the detailed
 * mode also its text, and what the entry says about the current state.
 */
export function LiveHelpHints({ settings }: { settings: LiveHelpSettings }) {
  const [shown, setShown] = useState<Shown | null>(null);
  const { enabled, delayMs, showDisabledHints } = settings;

  useEffect(() => {
    if (!enabled) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let target: HTMLElement | null = null;
    let visible = false;
    const hide = () => {
      clearTimeout(timer);
      target = null;
      visible = false;
      setShown(null);
    };
    const enter = (event: Event) => {
      const element = (event.target as Element | null)?.closest?.<HTMLElement>('[data-help-id]') ?? null;
      if (element === target) return;
      hide();
      if (!element || (!showDisabledHints && isDisabled(element))) return;
      const entry = helpEntries.value.get(element.dataset.helpId ?? '');
      if (!entry) return;
      target = element;
      timer = setTimeout(() => {
        const box = element.getBoundingClientRect();
        visible = true;
        setShown({ entry, element, top: box.bottom + 6, left: box.left });
      }, delayMs);
    };
    const leave = (event: Event) => {
      const next = (event as FocusEvent | PointerEvent).relatedTarget as Node | null;
      if (target && next && target.contains(next)) return;
      hide();
    };
    // Escape takes a shown hint away first; the dialog below stays until the next Escape.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || !target) return;
      if (visible) {
        event.stopPropagation();
        event.preventDefault();
      }
      hide();
    };
    // Escape is caught on its way down, before a dialog below hears it.
    const listeners: [string, (event: Event) => void, boolean][] = [
      ['pointerover', enter, false],
      ['focusin', enter, false],
      ['pointerout', leave, false],
      ['focusout', leave, false],
      ['keydown', onKey as (event: Event) => void, true],
    ];
    for (const [name, listener, capture] of listeners) document.addEventListener(name, listener, capture);
    return () => {
      hide();
      for (const [name, listener, capture] of listeners) document.removeEventListener(name, listener, capture);
    };
  }, [enabled, delayMs, showDisabledHints]);

  // The hint describes its element to assistive technology while it shows.
  useEffect(() => {
    if (!shown) return;
    const element = shown.element;
    const before = element.getAttribute('aria-describedby');
    element.setAttribute('aria-describedby', before ? `${before} ${hintId}` : hintId);
    return () => {
      if (before === null) element.removeAttribute('aria-describedby');
      else element.setAttribute('aria-describedby', before);
    };
  }, [shown]);

  if (!enabled || !shown) return null;
  // Entries change with the state (their live text): the hint shows the newest answer.
  const entry = helpEntries.value.get(shown.entry.id) ?? shown.entry;
  return (
    <div id={hintId} role="tooltip" class="live-help-hint" style={{ top: `${shown.top}px`, left: `${shown.left}px` }} data-testid="live-help-hint">
      <strong>{entry.title}</strong>
      {settings.mode === 'detailed' && entry.body && <p>{entry.body}</p>}
      {entry.live && <p class="live-help-live">{entry.live}</p>}
    </div>
  );
}
