// The timesheet dialog: filters and search, selection with Shift and Ctrl, a batch change and the CSV
// export, driven through the real program.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { launchWithDownloads } from './support/app.mjs';

const { app, downloads, downloaded } = await launchWithDownloads();

const hour = 3_600_000;

async function rowIds() {
  return app.driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="timesheet-row"]')].map((row) => row.dataset.entryId);`,
  );
}

async function expectRows(count, message) {
  return app.eventually(rowIds, (ids) => ids.length === count, message);
}

async function choose(id, label) {
  const select = await app.byTestId(id);
  const options = await select.findElements(By.css('option'));
  for (const option of options) {
    if ((await option.getText()) === label) {
      await option.click();
      return;
    }
  }
  throw new Error(`${id} offers no "${label}"`);
}

async function row(index) {
  const rows = await app.driver.findElements(By.css('[data-testid="timesheet-row"] td:nth-child(3)'));
  return rows[index];
}

/** Parses the export: every field is quoted, inner quotes doubled; a field may hold a line break. */
function parseCsv(text) {
  assert.ok(text.startsWith('\uFEFF'), 'the export starts with a byte order mark');
  const lines = [];
  for (const match of text.slice(1).matchAll(/((?:"(?:[^"]|"")*";?)+)(?:\n|$)/g)) {
    if (!match[1]) continue;
    lines.push([...match[1].matchAll(/"((?:[^"]|"")*)"/g)].map((field) => field[1].replaceAll('""', '"')));
  }
  return lines;
}

test('the timesheet filters, selects, changes a batch and exports the filtered rows', async () => {
  await app.useLanguage('en');
  await app.submitNewProject('Alpha');
  await app.notice('success', 'Project created.');
  await app.click('project-card-close');
  await app.dismissNotice();

  const alpha = (await app.query('query.mainView')).selectedProjectId;
  const beta = (await app.query('core.addProject', { name: 'Beta' })).id;
  const acme = (await app.query('core.addCustomer', { name: 'ACME' })).id;
  await app.query('core.updateProject', { projectId: alpha, changes: { customerId: acme, hourlyRate: 80 } });
  const design = (await app.query('core.addActivity', { projectId: alpha, name: 'Design' })).id;
  await app.query('core.addActivity', { projectId: alpha, name: 'Review' });
  // Five Alpha entries an hour apart ending yesterday, one of Beta; notes chosen for the search.
  const start = new Date();
  start.setDate(start.getDate() - 1);
  start.setHours(8, 0, 0, 0);
  const notes = ['Fix login', 'Fix "export"; layout', 'Call', '=SUM(A1) fix', 'Fix menu'];
  for (const [index, note] of notes.entries())
    await app.query('core.addEntry', {
      projectId: alpha,
      activityId: design,
      startTime: start.getTime() + index * hour,
      durationMs: hour / 2,
      note,
    });
  await app.query('core.addEntry', { projectId: beta, startTime: start.getTime() - 24 * hour, durationMs: hour, note: 'Fix other' });

  await app.click('timesheet-button');
  await app.byTestId('timesheet-dialog');
  await choose('timesheet-period', 'All time');
  await expectRows(6, 'all six entries show');
  await app.audit('the timesheet');

  // Filter: Alpha's entries whose text holds "fix", newest first.
  await choose('timesheet-project', 'Alpha');
  await app.type('timesheet-search', 'FIX');
  await expectRows(4, 'four Alpha entries hold "fix"');
  assert.equal(await (await app.byTestId('timesheet-count')).getText(), '4');
  assert.equal(await (await app.byTestId('timesheet-time')).getText(), '120');
  const ids = await rowIds();

  // A click selects, Shift+click adds the range, Ctrl+click toggles one off again.
  await (await row(0)).click();
  await app.driver.actions().keyDown(Key.SHIFT).click(await row(2)).keyUp(Key.SHIFT).perform();
  await app.eventually(async () => (await app.byTestId('timesheet-batch-count')).getText(), (text) => text === '3 entries', 'a range of three');
  await app.driver.actions().keyDown(Key.CONTROL).click(await row(1)).keyUp(Key.CONTROL).perform();
  await app.eventually(async () => (await app.byTestId('timesheet-batch-count')).getText(), (text) => text === '2 entries', 'one toggled off');
  await app.audit('the timesheet with a selection');

  await choose('timesheet-batch-activity', 'Review');
  await app.click('timesheet-batch-apply');
  await app.notice('success', '2 entries updated.');
  await app.absent('[data-testid="timesheet-batch"]');
  await app.eventually(
    () => app.driver.executeScript(`return [...document.querySelectorAll('[data-testid="timesheet-row-activity"]')].map((cell) => cell.textContent);`),
    (names) => JSON.stringify(names) === JSON.stringify(['Review', 'Design', 'Review', 'Design']),
    'the first and third rows changed their activity',
  );
  const changed = (await app.query('query.timesheet', { filter: { period: 'all', projectId: alpha, activityId: 'none' } })).total;
  assert.equal(changed, 0, 'no entry lost its activity');

  // "Select all visible" takes every selectable match, not just the page.
  await app.click('timesheet-select-all');
  await app.eventually(async () => (await app.byTestId('timesheet-batch-count')).getText(), (text) => text === '4 entries', 'all four');
  await app.click('timesheet-batch-clear');
  await app.absent('[data-testid="timesheet-batch"]');
  await app.screenshot('timesheet');

  // The export holds exactly the filtered rows, in the table's order.
  await app.click('timesheet-export');
  const file = await app.eventually(
    () => downloaded('.csv'),
    (names) => names.length === 1,
    'the export lands in the download folder',
  );
  assert.match(file[0], /^tallyhour-timesheet-\d{4}-\d{2}-\d{2}\.csv$/);
  const csv = await app.eventually(
    () => readFileSync(join(downloads, file[0]), 'utf8'),
    (text) => text.split('\n').length >= 5,
    'the export is complete',
  );
  const lines = parseCsv(csv);
  assert.deepEqual(lines[0], ['date', 'start', 'duration_hours', 'duration_minutes', 'customer', 'project', 'activity',
    'description', 'billable', 'invoiced', 'invoice_number', 'hourly_rate', 'amount_net']);
  const view = await app.query('query.timesheet', { filter: { period: 'all', projectId: alpha, search: 'FIX' } });
  assert.deepEqual(view.rows.map((entry) => entry.entryId), ids);
  assert.deepEqual(lines.slice(1).map((line) => line[7]), view.rows.map((entry) => entry.note.startsWith('=') ? `'${entry.note}` : entry.note));
  assert.deepEqual(lines.slice(1).map((line) => [line[2], line[3], line[4], line[5], line[6], line[11], line[12]]),
    view.rows.map((entry) => ['0.5000', '30', 'ACME', 'Alpha', entry.activityName, '80.00', '40.00']));
});

test('a long timesheet holds only the rows around the view, and a Shift range reaches rows not loaded', async () => {
  const gamma = (await app.query('core.addProject', { name: 'Gamma' })).id;
  const count = 200;
  const first = new Date(2024, 0, 1, 9).getTime();
  for (let index = 0; index < count; index++)
    await app.query('core.addEntry', { projectId: gamma, startTime: first + index * 24 * hour, durationMs: hour, note: `Day ${index}` });
  await choose('timesheet-project', 'Gamma');
  await (await app.byTestId('timesheet-search')).sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  await app.eventually(async () => (await app.byTestId('timesheet-count')).getText(), (text) => text === String(count), 'every Gamma entry counts');
  const loaded = await rowIds();
  assert.ok(loaded.length > 10 && loaded.length < 120, `only the rows around the view are drawn (${loaded.length})`);
  assert.equal(await (await app.byTestId('timesheet-table')).getAttribute('aria-rowcount'), String(count + 1));

  // The newest row anchors; scrolled to the end, the oldest row loads and Shift+click takes all between.
  await (await row(0)).click();
  await app.eventually(async () => (await app.byTestId('timesheet-batch-count')).getText(), (text) => text.startsWith('1 '), 'the newest row is selected');
  await app.driver.executeScript(`const wrap = document.querySelector('.timesheet-table-wrap'); wrap.scrollTop = wrap.scrollHeight;`);
  const oldest = await app.eventually(rowIds, (ids) => ids.length < 120 && !ids.includes(loaded[0]) && ids.length > 0, 'the rows at the end load');
  const last = await app.driver.findElement(By.css(`[data-testid="timesheet-row"][data-entry-id="${oldest.at(-1)}"] td:nth-child(3)`));
  assert.equal(await last.getText(), '60');
  await app.driver.actions().keyDown(Key.SHIFT).click(last).keyUp(Key.SHIFT).perform();
  await app.eventually(async () => (await app.byTestId('timesheet-batch-count')).getText(), (text) => text === `${count} entries`, 'the range spans every row');
  await app.audit('the timesheet scrolled to its end');
  await app.click('timesheet-batch-clear');
});
