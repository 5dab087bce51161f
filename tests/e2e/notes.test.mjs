// Notes from switching the plugin on to a note that outlives a restart: the panel opens from the
// header, a task list is written in the source and ticked in the preview, and everything is stored.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { withApp } from './support/app.mjs';

const openNotes = 'plugin-action-tallyhour.notes:open-notes';

/** The stored notes as the core reads them, the bodies included. */
async function storedNotes(app) {
  const { rows } = await app.query('query.notes');
  return Promise.all(rows.map((row) => app.query('query.note', { noteId: row.id })));
}

test('a note with a task list is written, ticked in the preview and still there after a restart', async () => {
  const home = mkdtempSync(join(tmpdir(), 'tallyhour-e2e-notes-'));
  try {
    await withApp({ home }, 'notes-write', async (app) => {
      await app.useLanguage('en');
      // Header actions wait for the first project.
      await app.submitNewProject('Website');
      await app.expectProjects(['Website']);
      await app.absent(`[data-testid="${openNotes}"]`);

      await app.click('settings-button');
      await app.click('settings-nav-plugins');
      await (await app.waitFor('[data-testid="plugin-row-tallyhour.notes"] label')).click();
      await app.notice('success', 'Plugin enabled.');
      await app.click('settings-close');
      await app.absent('[data-testid="settings-dialog"]');

      await app.click(openNotes);
      await app.byTestId('notes-empty');
      await app.audit('the notes panel without notes');

      await app.click('note-new');
      await app.eventually(
        () => app.driver.executeScript('return document.activeElement?.dataset.testid ?? null;'),
        (focused) => focused === 'note-title',
        'a new note puts the cursor into its title',
      );
      await app.type('note-title', 'Launch checklist', { clear: false });
      const lines = ['# Before launch', '- [ ] Order the domain', '- [ ] Write the [guide](https://example.com/guide)'];
      await app.type('note-body', lines.join(Key.ENTER));
      await app.eventually(
        () => storedNotes(app),
        (notes) => notes.length === 1 && notes[0].body.includes('Order the domain') && notes[0].title === 'Launch checklist',
        'the note should be stored shortly after the last key stroke',
      );
      // The new note belongs to the selected project.
      assert.equal((await app.query('query.notes')).rows[0].project?.name, 'Website');
      await app.audit('the notes editor');

      await app.click('note-view-preview');
      // The core renders the body; the preview draws it when the answer arrives.
      const preview = await app.byTestId('note-preview');
      await app.eventually(() => preview.getText(), (text) => text.includes('Before launch'), 'the preview shows the rendered body');
      const link = await app.waitFor('[data-testid="note-preview"] a');
      assert.equal(await link.getAttribute('href'), 'https://example.com/guide');
      assert.equal(await link.getAttribute('rel'), 'noopener noreferrer');
      await app.audit('the notes preview');

      await app.click('note-task-1');
      await app.eventually(
        () => storedNotes(app),
        (notes) => notes[0]?.body.includes('- [x] Order the domain') && notes[0].body.includes('- [ ] Write the'),
        'ticking the first task should write its box into the stored body',
      );
      assert.equal(await (await app.byTestId('note-task-1')).isSelected(), true);
      await app.screenshot('notes');

      await app.type('note-search', 'domian');
      const hits = await app.eventually(
        () => app.texts('[data-testid="note-search-result"]'),
        (found) => found.length === 1,
        'a typo should still find the note',
      );
      assert.match(hits[0], /Launch checklist/);
      await app.audit('the notes search');
    });

    await withApp({ home }, 'notes-after-restart', async (app) => {
      const notes = await storedNotes(app);
      assert.equal(notes.length, 1);
      assert.equal(notes[0].title, 'Launch checklist');
      assert.match(notes[0].body, /- \[x\] Order the domain/);
      await app.click(openNotes);
      // The panel opens on the newest note, in the view last chosen.
      assert.equal(await (await app.byTestId('note-title')).getAttribute('value'), 'Launch checklist');
      assert.equal(await (await app.byTestId('note-task-1')).isSelected(), true);
    });
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
