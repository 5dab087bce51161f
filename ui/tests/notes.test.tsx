import { describe, expect, it } from 'vitest';
import type { Note, NoteRow, PluginPanel } from '../src/bridge/bridge';
import { NotesPanel } from '../src/plugins/notes/NotesPanel';
import { allByTestId, click, installBridge, mount, need, typeInto, waitFor } from './helpers';

const panel: PluginPanel = {
  key: 'tallyhour.notes:notes',
  pluginId: 'tallyhour.notes',
  id: 'notes',
  title: 'Notes',
  view: 'NotesPanel',
  icon: 'note',
  navHidden: false,
  compact: false,
  wide: true,
  contentLayout: 'workspace',
  guideTopicId: 'notes',
};

function note(id: string, title: string, updatedAt: number): Note {
  return { id, title, body: '', projectId: null, createdAt: updatedAt, updatedAt };
}

function row(stored: Note): NoteRow {
  return { id: stored.id, title: stored.title || 'Untitled', excerpt: '', updatedAt: stored.updatedAt, project: null };
}

// A core holding the given notes; edits, creations and closes change what it holds.
function notesCore(notes: Note[]) {
  return installBridge({
    'query.notes': () => ({ rows: notes.map(row), projects: [], editing: null, view: 'source' }),
    'query.note': ({ noteId }) => notes.find((candidate) => candidate.id === noteId) ?? null,
    'core.updateNote': ({ noteId, title, body }) => {
      const stored = notes.find((candidate) => candidate.id === noteId)!;
      Object.assign(stored, { title, body, updatedAt: stored.updatedAt + 1 });
      return stored;
    },
    'core.createNote': () => {
      const created = note(`n${notes.length + 1}`, '', 100);
      notes.unshift(created);
      return created;
    },
    'core.closeNote': ({ noteId }) => {
      const index = notes.findIndex((candidate) => candidate.id === noteId && !candidate.title.trim() && !candidate.body.trim());
      if (index >= 0) notes.splice(index, 1);
      return index >= 0;
    },
    'core.setNotesView': () => null,
  });
}

describe('notes panel', () => {
  it('opens on the newest note and saves typing once, after the last key stroke', async () => {
    const bridge = notesCore([note('n2', 'Newest', 20), note('n1', 'Older', 10)]);
    const root = mount(<NotesPanel panel={panel} params={{}} />);
    const title = await waitFor(() => root.querySelector<HTMLInputElement>('[data-testid="note-title"]'));
    expect(title.value).toBe('Newest');

    const body = need<HTMLTextAreaElement>('note-body', root);
    for (const text of ['a', 'ab', 'abc']) await typeInto(body, text);
    expect(bridge.calls('core.updateNote')).toHaveLength(0);
    await waitFor(() => bridge.calls('core.updateNote').length > 0, 2000);
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(bridge.calls('core.updateNote')).toEqual([{ noteId: 'n2', title: 'Newest', body: 'abc', projectId: '' }]);
  });

  it('drops a new note left empty when another note is chosen', async () => {
    const bridge = notesCore([note('n1', 'Kept', 10)]);
    const root = mount(<NotesPanel panel={panel} params={{}} />);
    await waitFor(() => root.querySelector<HTMLInputElement>('[data-testid="note-title"]')?.value === 'Kept');
    await click(need('note-new', root));
    await waitFor(() => document.activeElement?.getAttribute('data-testid') === 'note-title');
    expect(bridge.calls('core.createNote')).toHaveLength(1);

    const kept = await waitFor(() => allByTestId('note-row', root).find((candidate) => candidate.textContent?.includes('Kept')));
    await click(kept);
    await waitFor(() => need<HTMLInputElement>('note-title', root).value === 'Kept');
    expect(bridge.calls('core.closeNote')).toEqual([{ noteId: 'n1' }, { noteId: 'n2' }]);
  });
});
