// Tags as a new user meets them: the manager's templates, a tag ticked on a timesheet row and on a
// selection, the global filter set in the manager, its bar under the header, the coloured blocks
// of the week calendar, and the views it narrows.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { launch } from './support/app.mjs';

const app = await launch();
const hour = 3_600_000;
const openManager = 'plugin-action-tallyhour.tagging:open-manager';

async function choose(id, label) {
  for (const option of await (await app.byTestId(id)).findElements(By.css('option'))) {
    if ((await option.getText()) === label) return option.click();
  }
  throw new Error(`${id} offers no "${label}"`);
}

async function tagsOf(entryIds) {
  return (await app.query('query.entryTagSlots', { entryIds })).entries.map((slot) => slot.label);
}

test('templates, tags on entries and the global filter', async () => {
  await app.useLanguage('en');
  await app.submitNewProject('Website');
  await app.expectProjects(['Website']);
  const projectId = (await app.query('query.mainView')).projects[0].project.id;
  const start = new Date();
  start.setDate(start.getDate() - 1);
  start.setHours(9, 0, 0, 0);
  const entryIds = [];
  for (const [index, note] of ['Design review', 'Support call', 'Planning'].entries()) {
    const entry = await app.query('core.addEntry', { projectId, startTime: start.getTime() + index * hour, durationMs: hour / 2, note });
    entryIds.push(entry.id);
  }

  // The manager from the header: two templates added, the one already there cannot be chosen again.
  await app.click(openManager);
  await app.byTestId('tagging-panel');
  await app.byTestId('tagging-empty');
  await app.click('tagging-templates-toggle');
  await app.click('tagging-template-client');
  await app.click('tagging-template-internal');
  await app.click('tagging-templates-add');
  await app.notice('success', '2 tags added.');
  await app.eventually(() => app.texts('[data-testid="tagging-rows"] li input[type="text"]'), (names) => names.length === 2, 'two tags listed');
  assert.equal(await (await app.byTestId('tagging-template-client')).isEnabled(), false);
  await app.audit('the tag manager with templates');
  await app.screenshot('tags-manager');
  const tags = (await app.query('query.tagManager', {})).rows;
  const client = tags.find((tag) => tag.name === 'Client').id;
  const internal = tags.find((tag) => tag.name === 'Internal').id;

  // A row's tag button in the timesheet: its menu ticks "Client".
  await app.click('plugin-panel-close');
  await app.absent('[data-testid="tagging-panel"]');
  await app.click('timesheet-button');
  await app.byTestId('timesheet-dialog');
  await choose('timesheet-period', 'All time');
  await app.eventually(() => app.driver.findElements(By.css('[data-testid="timesheet-tags"]')), (found) => found.length === 3, 'each row has its tag button');
  const buttons = await app.driver.findElements(By.css('[data-testid="timesheet-tags"]'));
  assert.equal(await buttons[0].getAttribute('aria-label'), 'No tag');
  await buttons[0].click();
  await app.byTestId('timesheet-tags-menu');
  await app.audit('the tag menu of an entry');
  await app.screenshot('tags-entry-menu');
  await app.click(`timesheet-tags-tag-${client}`);
  // The newest entry is the first row.
  await app.eventually(() => tagsOf([entryIds[2]]), (labels) => labels[0] === 'Client', 'the first row carries "Client"');

  // The selection's tag change goes before its batch: the two older entries get "Internal".
  const rows = await app.driver.findElements(By.css('[data-testid="timesheet-row"] td:nth-child(3)'));
  await rows[1].click();
  await app.driver.actions().keyDown('\uE008').click(rows[2]).keyUp('\uE008').perform();
  await app.eventually(async () => (await app.byTestId('timesheet-batch-count')).getText(), (text) => text === '2 entries', 'two selected');
  await app.click('timesheet-batch-tags');
  await app.click(`timesheet-batch-tags-tag-${internal}`);
  await app.click('timesheet-batch-apply');
  await app.eventually(() => tagsOf(entryIds.slice(0, 2)), (labels) => labels.every((label) => label === 'Internal'), 'both carry "Internal"');
  await app.click('timesheet-close');

  // The filter, set in the manager, narrows the app and shows its bar until reset.
  await app.click(openManager);
  await app.click(`tagging-filter-${client}`);
  await app.byTestId('tag-filter-bar');
  await app.byTestId('tagging-filter-note');
  const evaluation = await app.query('query.evaluationPanel', {});
  assert.equal(evaluation.rowCount, 1);
  assert.equal((await app.query('query.mainView')).projects[0].totalMs, hour / 2);
  await app.audit('the tag manager with an active filter');
  await app.screenshot('tags-filter-bar');

  // The week calendar colours each block by its entry's first tag.
  await app.click('plugin-panel-close');
  await app.click('tag-filter-reset');
  await app.absent('[data-testid="tag-filter-bar"]');
  const day = `${start.getFullYear()}-${String(start.getMonth() + 1).padStart(2, '0')}-${String(start.getDate()).padStart(2, '0')}`;
  const week = await app.query('query.calendarWeek', { view: 'week', date: day, filter: {} });
  const hueOf = (entryId) => week.segments.find((segment) => segment.entryId === entryId)?.hue;
  assert.equal(hueOf(entryIds[2]), 240); // "Client"
  assert.equal(hueOf(entryIds[0]), 270); // "Internal"
  await app.click('timesheet-button');
  await choose('timesheet-period', 'All time');
  const jumps = await app.eventually(
    () => app.driver.findElements(By.css('[data-testid="timesheet-calendar"]')),
    (found) => found.length === 3,
    'each row offers the calendar',
  );
  await jumps[0].click();
  await app.eventually(
    () => app.driver.findElements(By.css('[data-testid="calendar-segment"]')),
    (blocks) => blocks.length >= 3,
    'the week shows the three entries',
  );
  await app.audit('the week calendar with tagged entries');
  await app.screenshot('tags-calendar');
});
