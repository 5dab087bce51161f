// Reordering projects while an archived project lies between visible ones: the panel shows only the
// visible ones, and the program must move the project the user moved, not the one at that place in
// the whole list.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { withApp } from './support/app.mjs';

const home = mkdtempSync(join(tmpdir(), 'tallyhour-e2e-reorder-'));
after(() => rmSync(home, { recursive: true, force: true }));

async function pressOnHandle(app, name, key) {
  const row = await app.projectRow(name);
  await (await row.findElement(By.css('[data-testid="project-move-handle"]'))).sendKeys(key);
}

test('the arrow keys move the chosen project past an archived one', async () => {
  await withApp({ home }, 'reorder-create', async (app) => {
    for (const name of ['Alpha', 'Hidden', 'Beta', 'Gamma']) await app.submitNewProject(name);
    await app.expectProjects(['Alpha', 'Hidden', 'Beta', 'Gamma']);
  });
  // Only the team catalogue archives projects; here the stored workspace is given the flag directly.
  const database = join(home, 'tallyhour', 'tallyhour.sqlite3');
  execFileSync('sqlite3', [database, `UPDATE state SET data = json_set(data, '$.projects[1].archived', json('true'))`]);

  await withApp({ home }, 'reorder-move', async (app) => {
    await app.expectProjects(['Alpha', 'Beta', 'Gamma']);
    await pressOnHandle(app, 'Alpha', Key.ARROW_DOWN);
    await app.expectProjects(['Beta', 'Alpha', 'Gamma']);
    await pressOnHandle(app, 'Gamma', Key.ARROW_UP);
    await app.expectProjects(['Beta', 'Gamma', 'Alpha']);
    const view = await app.query('query.mainView');
    assert.deepEqual(
      view.projects.map((row) => row.project.name),
      ['Beta', 'Gamma', 'Alpha'],
    );
  });
});
