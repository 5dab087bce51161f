// The evaluation panel of the main view: filters, sums, empty states and the selection by pointer
// and keyboard, driven through the real program on a workspace with entries on known days.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { withApp } from './support/app.mjs';

const home = mkdtempSync(join(tmpdir(), 'tallyhour-e2e-evaluation-'));
after(() => rmSync(home, { recursive: true, force: true }));

// The program's clock stands on Wednesday, 14 January 2026, 12:00 local time.
const now = new Date(2026, 0, 14, 12, 0).getTime();
const at = (month, day, hour) => new Date(2026, month, day, hour, 0).getTime();
const hour = 3_600_000;

async function rowIds(app) {
  return app.driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="entry-row"]')].map((row) => row.dataset.entryId);`,
  );
}

async function expectRows(app, ids, message) {
  await app.eventually(() => rowIds(app), (seen) => JSON.stringify(seen) === JSON.stringify(ids), message);
}

async function choose(app, id, value) {
  const select = await app.byTestId(id);
  await (await select.findElement(By.css(`option[value="${value}"]`))).click();
}

async function text(app, id) {
  return (await app.byTestId(id)).getText();
}

async function notes(app) {
  return app.driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="entry-note"]')].map((note) => note.textContent);`,
  );
}

/**
 * Clicks a row with Ctrl or Shift held. WebKit's driver does not carry a held key into the pointer
 * events of the same action chain, so the page gets the click as a user's click with that key.
 */
async function modifiedClick(app, id, modifier) {
  await row(app, id);
  await app.driver.executeScript(
    `const row = document.querySelector('[data-testid="entry-row"][data-entry-id="' + arguments[0] + '"]');
     const note = row.querySelector('[data-testid="entry-note"]');
     const box = note.getBoundingClientRect();
     const init = { bubbles: true, cancelable: true, button: 0, clientX: box.left + 2, clientY: box.top + 2 };
     init[arguments[1]] = true;
     note.dispatchEvent(new PointerEvent('pointerdown', init));
     note.dispatchEvent(new PointerEvent('pointerup', init));
     note.dispatchEvent(new MouseEvent('click', init));`,
    id,
    modifier,
  );
}

/** The rows shown as selected, and those whose box is ticked: the two must agree. */
async function selectedIds(app) {
  return app.driver.executeScript(
    `const rows = [...document.querySelectorAll('[data-testid="entry-row"]')];
     const ids = (keep) => rows.filter(keep).map((row) => row.dataset.entryId).sort();
     return {
       rows: ids((row) => row.dataset.selected === 'true'),
       boxes: ids((row) => row.querySelector('[data-testid="entry-select"]')?.checked === true),
     };`,
  );
}

async function expectSelected(app, ids, message) {
  const wanted = JSON.stringify([...ids].sort());
  await app.eventually(
    () => selectedIds(app),
    (seen) => JSON.stringify(seen.rows) === wanted && JSON.stringify(seen.boxes) === wanted,
    message,
  );
}

/** Whether the selection bar's "Invoice" can be pressed. */
async function invoiceEnabled(app) {
  return (await app.byTestId('selection-invoice')).isEnabled();
}

function row(app, id) {
  return app.waitFor(`[data-testid="entry-row"][data-entry-id="${id}"]`);
}

async function rowCheckbox(app, id) {
  return (await row(app, id)).findElement(By.css('[data-testid="entry-select"]'));
}

let ids = {};

test('a new project says it has no entries; entries on known days follow', async () => {
  await withApp({ home }, 'evaluation-prepare', async (app) => {
    await app.useLanguage('en');
    await app.submitNewProject('Alpha');
    await app.notice('success', 'Project created.');
    await app.click('project-card-close');
    await app.dismissNotice();
    assert.equal(
      await text(app, 'evaluation-empty'),
      'No entries in this project yet. Start the timer or add a time manually on the left.',
    );
    const { projectId } = await app.query('query.evaluationPanel');
    const design = await app.query('core.addActivity', { projectId, name: 'Design', billable: true, hourlyRate: 80 });
    const plan = await app.query('core.addActivity', { projectId, name: 'Plan', billable: true, hourlyRate: 80 });
    const add = (startTime, durationMs, activityId, note) =>
      app.query('core.addEntry', { projectId, startTime, durationMs, note, ...(activityId ? { activityId } : {}) });
    ids = {
      today: (await add(at(0, 14, 9), hour, design.id, 'Sketches')).id,
      week: (await add(at(0, 13, 10), hour / 2, null, 'Sketches')).id,
      month: (await add(at(0, 5, 10), 2 * hour, plan.id, 'Review')).id,
      older: (await add(new Date(2025, 11, 20, 10, 0).getTime(), hour, null, 'Old')).id,
    };
  });
  // Invoicing comes later; the stored workspace marks the month's entry as invoiced directly.
  const database = join(home, 'tallyhour', 'tallyhour.sqlite3');
  execFileSync('sqlite3', [database, `UPDATE state SET data = json_set(data, '$.entries[2].invoiced', json('true'))`]);
});

test('filters, sums and empty states', async () => {
  await withApp({ home }, 'evaluation-filters', async (app) => {
    await app.query('automation.setNow', { now });
    await expectRows(app, [ids.today, ids.week, ids.month, ids.older], 'all entries, newest first');
    assert.equal(await text(app, 'evaluation-count'), '4');
    assert.equal(await text(app, 'evaluation-filtered'), '4:30');
    assert.equal(await text(app, 'evaluation-total'), '4:30');
    // The second row repeats the first one's note.
    assert.deepEqual(await notes(app), ['Sketches', 'same as previous', 'Review', 'Old']);

    const periods = [
      ['today', [ids.today], '60'],
      ['week', [ids.today, ids.week], '1:30'],
      ['month', [ids.today, ids.week, ids.month], '3:30'],
    ];
    for (const [period, expected, filtered] of periods) {
      await choose(app, 'evaluation-period', period);
      await expectRows(app, expected, `the period ${period}`);
      assert.equal(await text(app, 'evaluation-filtered'), filtered);
      assert.equal(await text(app, 'evaluation-total'), '4:30');
    }
    await choose(app, 'evaluation-period', 'all');
    await expectRows(app, [ids.today, ids.week, ids.month, ids.older], 'all entries again');
    await app.audit('the evaluation panel');
    const activities = await app.driver.executeScript(
      `return [...document.querySelectorAll('#evaluation-activity option')].map((option) => option.textContent);`,
    );
    assert.deepEqual(activities, ['All activities', 'No activity', 'Design', 'Plan']);
    await choose(app, 'evaluation-activity', 'none');
    await expectRows(app, [ids.week, ids.older], 'the entries without activity');

    await choose(app, 'evaluation-activity', 'all');
    // The switch's box is drawn by its label, which takes the click.
    await (await app.waitFor('label[for="evaluation-open-only"]')).click();
    await expectRows(app, [ids.today, ids.week, ids.older], 'open entries only');
    assert.equal(await text(app, 'evaluation-count'), '3');

    // Only the invoiced entry uses "Plan": with "Open only" nothing is left, and the action says how back.
    const plan = (await app.query('query.evaluationPanel')).activities.find((activity) => activity.name === 'Plan');
    await choose(app, 'evaluation-activity', plan.id);
    await app.eventually(
      () => text(app, 'evaluation-empty'),
      (seen) => seen.startsWith('No open entries. Everything in this selection has already been invoiced.'),
      'the empty state of open entries',
    );
    await app.audit('the evaluation panel without open entries');
    await app.click('evaluation-show-all');
    await expectRows(app, [ids.month], 'the invoiced entry again');

    await choose(app, 'evaluation-period', 'today');
    await app.eventually(
      () => text(app, 'evaluation-empty'),
      (seen) => seen.startsWith('There are no entries for this selection.'),
      'the empty state of a selection',
    );
    await app.click('evaluation-reset');
    await expectRows(app, [ids.today, ids.week, ids.month, ids.older], 'the reset filters');
    assert.equal(await (await app.byTestId('evaluation-period')).getAttribute('value'), 'all');
  });
});

test('rows are selected with Ctrl, Shift, a drag and the keyboard; Delete removes them after asking', async () => {
  await withApp({ home }, 'evaluation-selection', async (app) => {
    await app.query('automation.setNow', { now });
    await expectRows(app, [ids.today, ids.week, ids.month, ids.older], 'all entries');

    const actions = () => app.driver.actions({ async: true });
    await modifiedClick(app, ids.today, 'ctrlKey');
    await expectSelected(app, [ids.today], 'Ctrl+click selects a row');
    // The range skips the invoiced entry, which cannot be selected.
    await modifiedClick(app, ids.older, 'shiftKey');
    await expectSelected(app, [ids.today, ids.week, ids.older], 'Shift+click adds the range');
    assert.equal(await text(app, 'selection-count'), '3 selected');
    await modifiedClick(app, ids.week, 'ctrlKey');
    await expectSelected(app, [ids.today, ids.older], 'Ctrl+click toggles a row off');
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await expectSelected(app, [], 'Escape clears the selection');
    await app.absent('[data-testid="selection-bar"]');

    // A drag from the first row into the second draws a band over both.
    const first = await (await row(app, ids.today)).getRect();
    const second = await (await row(app, ids.week)).getRect();
    await actions()
      .move({ x: Math.round(first.x + first.width / 2), y: Math.round(first.y + first.height / 2) })
      .press()
      .move({ x: Math.round(first.x + first.width / 2 + 10), y: Math.round(second.y + second.height / 2), duration: 200 })
      .release()
      .perform();
    await expectSelected(app, [ids.today, ids.week], 'the band selects the rows it touches');
    // A plain click with more than one row selected clears the selection instead of opening a row.
    await (await row(app, ids.older)).click();
    await expectSelected(app, [], 'a plain click clears a selection of several rows');
    assert.equal((await app.driver.findElements(By.css('[data-testid="entry-dialog"]'))).length, 0);

    // From the keyboard: Space toggles the focused row's box, Shift+Space adds the range to it.
    await (await rowCheckbox(app, ids.today)).sendKeys(Key.SPACE);
    await expectSelected(app, [ids.today], 'Space selects the focused row');
    await (await rowCheckbox(app, ids.older)).sendKeys(Key.chord(Key.SHIFT, Key.SPACE));
    await expectSelected(app, [ids.today, ids.week, ids.older], 'Shift+Space adds the range');
    await app.dismissNotice();
    await app.screenshot('evaluation');
    await app.audit('the evaluation panel with a selection');

    // Delete asks first; "Cancel" keeps everything.
    await app.driver.actions().sendKeys(Key.DELETE).perform();
    assert.deepEqual(await app.dialog(), { title: 'Delete entries', message: 'Really delete 3 selected entries?' });
    await app.answerDialog(false);
    await expectSelected(app, [ids.today, ids.week, ids.older], 'a cancelled delete keeps the selection');
    await app.driver.actions().sendKeys(Key.DELETE).perform();
    await app.dialog();
    await app.answerDialog(true);
    await app.notice('success', '3 entries deleted.');
    await expectRows(app, [ids.month], 'only the invoiced entry is left');
    await app.absent('[data-testid="selection-bar"]');
  });
});

test('a double click opens the edit dialog and the running timer shows as the live row', async () => {
  await withApp({ home }, 'evaluation-live', async (app) => {
    await app.query('automation.setNow', { now });
    await expectRows(app, [ids.month], 'the invoiced entry');
    const { projectId } = await app.query('query.evaluationPanel');
    const entry = await app.query('core.addEntry', { projectId, startTime: at(0, 12, 8), durationMs: hour, note: 'Kickoff' });
    await expectRows(app, [entry.id, ids.month], 'the new entry on top');
    await app.driver.actions({ async: true }).doubleClick(await row(app, entry.id)).perform();
    await app.byTestId('entry-dialog');
    await app.audit('the edit dialog opened from the evaluation panel');
    await app.click('entry-edit-cancel');
    await app.absent('[data-testid="entry-dialog"]');

    await app.type('timer-note', 'Live');
    await app.click('timer-toggle');
    await app.notice('success', 'Timer started.');
    const live = await app.byTestId('entry-live');
    assert.match(await live.getText(), /Running/);
    const duration = () => live.findElement(By.css('[data-testid="entry-duration"]')).then((element) => element.getText());
    const first = await duration();
    assert.match(first, /^\d{2,}:\d{2}:\d{2}$/);
    // The live row counts on by itself.
    await app.eventually(duration, (seen) => seen !== first, 'the duration of the live row should move on');
    await app.dismissNotice();
    // Restart is not offered while a timer runs.
    assert.equal((await app.driver.findElements(By.css('[data-testid="entry-restart"]'))).length, 0);
    await app.audit('the evaluation panel with the live row');
    await app.click('timer-toggle');
    await app.notice('success', 'Timer stopped and saved.');
    await app.absent('[data-testid="entry-live"]');
  });
});

test('a long list holds only the rows around the view; a Shift range and "Invoice" reach rows not loaded', async () => {
  await withApp({ home }, 'evaluation-long', async (app) => {
    await app.query('automation.setNow', { now });
    const project = await app.query('core.addProject', { name: 'Long' });
    await app.query('core.selectProject', { projectId: project.id });
    const count = 120;
    const added = [];
    for (let index = 0; index < count; index++)
      added.push(
        (
          await app.query('core.addEntry', {
            projectId: project.id,
            startTime: at(0, 1, 8) - index * 24 * hour,
            durationMs: hour,
            note: `Day ${index}`,
            // Only the oldest entry may be invoiced.
            billable: index === count - 1,
          })
        ).id,
      );
    await app.eventually(() => text(app, 'evaluation-count'), (seen) => seen === String(count), 'every entry counts');
    const drawn = await rowIds(app);
    assert.ok(drawn.length > 5 && drawn.length < count, `only the rows around the view are drawn (${drawn.length})`);
    assert.equal(drawn[0], added[0], 'newest first');

    await modifiedClick(app, added[0], 'ctrlKey');
    await expectSelected(app, [added[0]], 'the newest row is selected');
    await app.driver.executeScript(`document.querySelector('.evaluation-rows').scrollIntoView({ block: 'end' });`);
    await row(app, added[count - 1]);
    await modifiedClick(app, added[count - 1], 'shiftKey');
    await app.eventually(() => text(app, 'selection-count'), (seen) => seen === `${count} selected`, 'the range spans every row');
    await app.eventually(() => invoiceEnabled(app), (enabled) => enabled, 'the oldest entry is billable');
    assert.ok((await rowIds(app)).length < count, 'still only the rows around the view are drawn');
    await app.audit('the evaluation panel scrolled to the end of a long list');

    await app.driver.executeScript(`document.querySelector('.evaluation-rows').scrollIntoView({ block: 'start' });`);
    await app.eventually(() => rowIds(app), (ids) => !ids.includes(added[count - 1]), 'the oldest row is no longer drawn');
    assert.equal(await invoiceEnabled(app), true, 'the billable entry scrolled out of view still counts');

    // A running timer counts into the filtered time also while its live row is scrolled away.
    await app.query('core.startTimer', { note: 'Live' });
    await app.byTestId('entry-live');
    await app.query('automation.setNow', { now: now + hour / 2 });
    await app.driver.executeScript(`document.querySelector('.evaluation-rows').scrollIntoView({ block: 'end' });`);
    await row(app, added[count - 1]);
    await app.absent('[data-testid="entry-live"]');
    await app.eventually(() => text(app, 'evaluation-filtered'), (seen) => seen === '120:30', 'the running half hour is filtered time');
    assert.equal(await text(app, 'evaluation-total'), '120:30');
    // The scenarios after this one share the workspace and expect no timer running.
    await app.query('core.stopTimer', {});
  });
});

test('the filters stay when another project is selected; an activity the new project lacks falls back to all', async () => {
  await withApp({ home }, 'evaluation-switch', async (app) => {
    await app.query('automation.setNow', { now });
    const first = await app.query('core.addProject', { name: 'First' });
    const second = await app.query('core.addProject', { name: 'Second' });
    const design = await app.query('core.addActivity', { projectId: first.id, name: 'Sketching', billable: true, hourlyRate: 80 });
    const add = async (projectId, startTime, activityId) =>
      (await app.query('core.addEntry', { projectId, startTime, durationMs: hour, note: '', ...(activityId ? { activityId } : {}) })).id;
    const firstDesign = await add(first.id, at(0, 14, 9), design.id);
    const firstNone = await add(first.id, at(0, 13, 9), null);
    const firstOld = await add(first.id, at(0, 2, 9), null);
    const secondNow = await add(second.id, at(0, 14, 8), null);
    await add(second.id, at(0, 2, 8), null);
    // Archived, "Sketching" is offered only where an entry uses it.
    await app.query('core.archiveActivity', { activityId: design.id });
    const select = async (name) => (await (await app.projectRow(name)).findElement(By.css('[data-testid="project-select"]'))).click();
    const filters = () =>
      app.driver.executeScript(
        `return ['evaluation-period', 'evaluation-activity', 'evaluation-open-only'].map((id) => {
           // The panel is drawn anew for another project: until then its fields are missing.
           const field = document.getElementById(id);
           return field === null ? null : field.type === 'checkbox' ? field.checked : field.value;
         });`,
      );
    const expectFilters = (wanted, message) =>
      app.eventually(filters, (seen) => JSON.stringify(seen) === JSON.stringify(wanted), message);

    await select('First');
    await expectRows(app, [firstDesign, firstNone, firstOld], 'First with all its entries');
    // "No activity" is offered by every project: it stays, with the period and "Open only".
    await choose(app, 'evaluation-period', 'week');
    await choose(app, 'evaluation-activity', 'none');
    await (await app.waitFor('label[for="evaluation-open-only"]')).click();
    await expectRows(app, [firstNone], 'First this week without activity');
    await select('Second');
    await expectFilters(['week', 'none', true], 'the filters stay on Second');
    await expectRows(app, [secondNow], 'Second this week without activity');

    // Only First uses "Sketching": on Second the activity filter falls back to all, the others stay.
    await select('First');
    await expectFilters(['week', 'none', true], 'the filters stay on First');
    await choose(app, 'evaluation-activity', design.id);
    await expectRows(app, [firstDesign], 'First this week in Sketching');
    await select('Second');
    await expectFilters(['week', 'all', true], 'Sketching is not offered on Second');
    await expectRows(app, [secondNow], 'Second this week');
  });
});
