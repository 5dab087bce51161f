// A workspace of a thousand projects: the projects panel loads them page by page, and the selected
// project is always among the rows it shows, on screen.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { withApp } from './support/app.mjs';

const home = mkdtempSync(join(tmpdir(), 'tallyhour-e2e-project-list-'));
after(() => rmSync(home, { recursive: true, force: true }));

const count = 1000;

/** The named row's select button, whether it is selected, and whether its middle shows on screen. */
function rowOnScreen(app, name) {
  return app.driver.executeScript(
    `const row = [...document.querySelectorAll('[data-testid="project-row"]')]
       .find((candidate) => candidate.querySelector('.project-name')?.textContent === arguments[0]);
     if (!row) return null;
     const button = row.querySelector('[data-testid="project-select"]');
     const box = button.getBoundingClientRect();
     const x = box.left + box.width / 2, y = box.top + box.height / 2;
     const inside = x >= 0 && y >= 0 && x < window.innerWidth && y < window.innerHeight;
     return {
       selected: button.getAttribute('aria-current') === 'true',
       onScreen: inside && row.contains(document.elementFromPoint(x, y)),
     };`,
    name,
  );
}

test('a project created in a long list is selected and shown on screen', async () => {
  await withApp({ home }, 'project-list-prepare', async (app) => {
    await app.submitNewProject('First');
    await app.expectProjects(['First']);
  });
  // The stored workspace is given its thousand projects directly, in one write.
  const projects = Array.from({ length: count }, (_, index) => ({
    id: `stored-${index}`,
    name: `Stored ${String(index).padStart(4, '0')}`,
  }));
  const database = join(home, 'tallyhour', 'tallyhour.sqlite3');
  execFileSync('sqlite3', [
    database,
    `UPDATE state SET data = json_set(data, '$.projects', json('${JSON.stringify(projects)}'), '$.selectedProjectId', 'stored-0')`,
  ]);

  await withApp({ home }, 'project-list-create', async (app) => {
    const before = await app.query('query.mainView');
    assert.equal(before.projectCount, count);
    assert.ok(before.projects.length < count, 'the panel starts with a page, not with every project');

    await app.type('new-project-input', `Fresh${Key.ENTER}`);
    const seen = await app.eventually(
      () => rowOnScreen(app, 'Fresh'),
      (row) => row?.selected && row.onScreen,
      'the new project should be listed, selected and on screen',
    );
    assert.deepEqual(seen, { selected: true, onScreen: true });
    const view = await app.query('query.mainView');
    assert.equal(view.projectCount, count + 1);
    assert.equal(view.projects.at(-1).project.name, 'Fresh');
    assert.equal(view.selectedProjectId, view.projects.at(-1).project.id);
    await app.audit('the projects panel scrolled to a new project at the end of a long list');

    // Between the list's start and the new project's page stands a gap, filled a page at a time from
    // the keyboard; the focus stays on its button for the next page.
    assert.deepEqual(view.projectGap, { index: 50, count: 950 });
    const rows = () => app.driver.executeScript(`return document.querySelectorAll('[data-testid="project-row"]').length;`);
    assert.equal(await rows(), 51);
    await (await app.byTestId('projects-gap')).sendKeys(Key.ENTER);
    await app.eventually(rows, (shown) => shown === 101, 'the gap should give way to the next page');
    assert.equal(
      await app.driver.executeScript(`return document.activeElement?.getAttribute('data-testid');`),
      'projects-gap',
    );
    assert.deepEqual(await rowOnScreen(app, 'Fresh').then((row) => row?.selected), true);
  });
});
