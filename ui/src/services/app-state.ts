import { signal } from '@preact/signals';
import { invoke, type Flags, type Theme } from '../bridge/bridge';
import { applyLanguage } from '../i18n/i18n';
import type { Language } from '../bridge/bridge';

export const theme = signal<Theme>('light');
export const flags = signal<Flags>({ persistFailed: false, storageDegraded: false });
export const settingsOpen = signal(false);
export const timesheetOpen = signal(false);
export const statisticsOpen = signal(false);
export const backupHistoryOpen = signal(false);
/** The calendar while open, with the entries it opened on (none: this week). */
export const calendarOpen = signal<{ targets: string[] } | null>(null);

export function openCalendar(targets: string[] = []): void {
  calendarOpen.value = { targets };
}
/** The section the settings open at. */
export const settingsSection = signal<string>('general');

export function applyTheme(value: Theme): void {
  theme.value = value;
  document.documentElement.dataset.theme = value;
}

/** The shell stores the choice; the UI follows it at once, also when storing fails. */
export async function chooseTheme(value: Theme): Promise<void> {
  applyTheme(value);
  await invoke('core.setTheme', { theme: value });
}

export async function chooseLanguage(value: Language): Promise<void> {
  // The core translates the view models, so it switches first: the views that the switch queries
  // again come back in the new language. The page follows also when storing the choice fails.
  try {
    await invoke('core.setLanguage', { language: value });
  } finally {
    await applyLanguage(value);
  }
}
