import { signal } from '@preact/signals';

export type NoticeKind = 'success' | 'info' | 'error';

export interface NoticeAction {
  label: string;
  run: () => void;
}

export interface Notice {
  id: number;
  kind: NoticeKind;
  message: string;
  action?: NoticeAction;
}

export const SUCCESS_MS = 3_500;
export const WITH_ACTION_MS = 8_000;

export const currentNotice = signal<Notice | null>(null);

let nextId = 1;
let timer: ReturnType<typeof setTimeout> | undefined;

// Errors stay until dismissed or replaced: a refusal usually needs reading, and the user may act on it.
function lifetime(kind: NoticeKind, hasAction: boolean): number | null {
  if (hasAction) return WITH_ACTION_MS;
  return kind === 'error' ? null : SUCCESS_MS;
}

/** Shows a notice in place of the current one. */
export function showNotice(kind: NoticeKind, message: string, action?: NoticeAction): Notice {
  clearTimeout(timer);
  const notice: Notice = action ? { id: nextId++, kind, message, action } : { id: nextId++, kind, message };
  currentNotice.value = notice;
  const ms = lifetime(kind, Boolean(action));
  if (ms !== null) timer = setTimeout(() => dismissNotice(notice.id), ms);
  return notice;
}

/** Without an id any notice goes; with one only that notice, so a stale timer cannot remove a newer one. */
export function dismissNotice(id?: number): void {
  if (id !== undefined && currentNotice.value?.id !== id) return;
  clearTimeout(timer);
  currentNotice.value = null;
}

export const notify = {
  success: (message: string, action?: NoticeAction) => showNotice('success', message, action),
  info: (message: string, action?: NoticeAction) => showNotice('info', message, action),
  error: (message: string, action?: NoticeAction) => showNotice('error', message, action),
};
