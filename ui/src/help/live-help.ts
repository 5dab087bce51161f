import { computed, signal } from '@preact/signals';

/** One explanation of the live help: what the element marked with its id is for. */
export interface HelpEntry {
  id: string;
  title: string;
  body: string;
  /** What the entry adds about the current state ("" for nothing). */
  live: string;
}

/** The entries by the part of the app that gave them (the core, the plugins), each replaced whole. */
const sources = signal<Readonly<Record<string, readonly HelpEntry[]>>>({});

/** Every entry by id; the first source that gives an id keeps it. */
export const helpEntries = computed(() => {
  const byId = new Map<string, HelpEntry>();
  for (const entries of Object.values(sources.value)) {
    for (const entry of entries) if (!byId.has(entry.id)) byId.set(entry.id, entry);
  }
  return byId;
});

/** Puts the entries of a source in place of those it gave before. */
export function setHelpEntries(source: string, entries: readonly HelpEntry[]): void {
  sources.value = { ...sources.value, [source]: entries };
}
