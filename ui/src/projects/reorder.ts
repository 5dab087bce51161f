import type { MainView } from '../bridge/bridge';

/**
 * Where a project shown at `from` lands when dropped at `to` of the shown rows: the neighbour it
 * goes before, or undefined for the very end. The core moves it before that neighbour, whatever
 * hidden (archived) projects lie between.
 */
export function moveTarget(view: MainView, from: number, to: number): string | undefined {
  const rows = view.projects;
  if (to < from) return rows[to]?.project.id;
  return rows[to + 1]?.project.id ?? view.nextProjectId ?? undefined;
}

/** The visible order while a drag is under way, so the rows make room where the project would land. */
export function previewOrder<T>(items: T[], from: number, to: number): T[] {
  if (from === to || from < 0 || to < 0 || from >= items.length || to >= items.length) return items;
  const copy = items.slice();
  const [moved] = copy.splice(from, 1);
  copy.splice(to, 0, moved as T);
  return copy;
}
