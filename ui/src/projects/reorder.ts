import type { ProjectRow } from '../bridge/bridge';

/**
 * `moveProject` takes an index into the whole project list, archived projects included, while the
 * panel only shows the others: the target is where the visible neighbour sits in the whole list.
 */
export function targetIndex(all: ProjectRow[], visible: ProjectRow[], toVisible: number): number {
  const clamped = Math.max(0, Math.min(visible.length - 1, toVisible));
  const neighbour = visible[clamped];
  if (!neighbour) return 0;
  return all.findIndex((row) => row.project.id === neighbour.project.id);
}

/** The visible order while a drag is under way, so the rows make room where the project would land. */
export function previewOrder<T>(items: T[], from: number, to: number): T[] {
  if (from === to || from < 0 || to < 0 || from >= items.length || to >= items.length) return items;
  const copy = items.slice();
  const [moved] = copy.splice(from, 1);
  copy.splice(to, 0, moved as T);
  return copy;
}
