// The timer, manual entries, blocked areas and the idle reminder, driven through the real program.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { launch } from './support/app.mjs';

const app = await launch();

/**
 * Sets a date field as choosing a date does: the page hears an input event. The driver cannot type
 * into the date picker's segments reliably.
 */
async function pickDate(id, value) {
  await app.byTestId(id);
  await app.driver.executeScript(
    `const field = document.querySelector('[data-testid="' + arguments[0] + '"]');
     field.value = arguments[1];
     field.dispatchEvent(new Event('input', { bubbles: true }));`,
    id,
    value,
  );
}

async function entryCount() {
  return (await app.driver.findElements(By.css('[data-testid="entry-row"]'))).length;
}

async function expectEntries(count) {
  await app.eventually(entryCount, (seen) => seen === count, `the entry list should show ${count} entries`);
}

/** Waits until the add form may be saved: the core found the typed duration valid. */
async function saveEnabled() {
  await app.eventually(
    async () => (await app.byTestId('entry-add-save')).isEnabled(),
    (enabled) => enabled,
    'a valid duration enables saving',
  );
}

async function toggleLabel() {
  return (await app.byTestId('timer-toggle')).getText();
}

test('starting and stopping the timer saves an entry to the list', async () => {
  await app.useLanguage('en');
  await app.submitNewProject('Alpha');
  await app.notice('success', 'Project created.');
  await app.click('project-card-close');
  await app.dismissNotice();
  await app.audit('the main view');

  await app.type('timer-note', 'Planning');
  await app.click('timer-toggle');
  await app.notice('success', 'Timer started.');
  await app.eventually(toggleLabel, (label) => label === 'Stop timer', 'the timer should run');
  assert.equal(await (await app.byTestId('timer-status')).getText(), 'Alpha');
  // The display counts on by itself.
  const first = await (await app.byTestId('timer-elapsed')).getText();
  assert.match(first, /^\d{2,}:\d{2}:\d{2}$/);
  await app.eventually(
    async () => (await app.byTestId('timer-elapsed')).getText(),
    (text) => text !== first,
    'the elapsed time should move on',
  );
  await app.dismissNotice();
  await app.screenshot('timer-running');
  await app.audit('the main view with a running timer');

  await app.click('timer-toggle');
  await app.notice('success', 'Timer stopped and saved.');
  await expectEntries(1);
  await app.eventually(
    () =>
      app.driver.executeScript(
        `return [...document.querySelectorAll('[data-testid="entry-note"]')].map((note) => note.textContent);`,
      ),
    (notes) => JSON.stringify(notes) === '["Planning"]',
    'the entry should carry the note',
  );
  assert.equal(await (await app.byTestId('timer-note')).getAttribute('value'), '');
  await app.dismissNotice();
});

test('a manual entry is added with a typed duration and the form resets', async () => {
  // On a past day, clear of the blocked area the next scenario puts on the coming hour.
  await pickDate('entry-add-date', '2026-01-05');
  await app.type('entry-add-duration', '1:30');
  await saveEnabled();
  await app.click('entry-add-plus');
  await app.eventually(
    async () => (await app.byTestId('entry-add-duration')).getAttribute('value'),
    (value) => value === '1:45',
    '+15m should give 1:45',
  );
  await app.click('entry-add-save');
  await app.notice('success', 'Entry saved.');
  await expectEntries(2);
  assert.equal(await (await app.byTestId('entry-add-duration')).getAttribute('value'), '');
  await app.dismissNotice();
});

test('a blocked area refuses an overlapping entry with the exact message', async () => {
  await app.click('blocked-add');
  await app.byTestId('blocked-dialog');
  await app.audit('the blocked-area dialog');
  // Escape closes the dialog, as in every dialog.
  await (await app.byTestId('blocked-label')).sendKeys(Key.ESCAPE);
  await app.absent('[data-testid="blocked-dialog"]');

  await app.click('blocked-add');
  await app.type('blocked-label', 'Lunch');
  await app.click('blocked-save');
  await app.notice('success', 'Blocked area created.');
  await app.dismissNotice();
  const { rows } = await app.query('query.blockedAreas');
  assert.equal(rows.length, 1);
  await app.eventually(
    async () => (await app.texts('[data-testid="blocked-range"]')).join('|'),
    (text) => text === rows[0].rangeText,
    'the list should show the new area',
  );
  await app.screenshot('blocked-area');
  await app.audit('the main view with a blocked area');

  // The area begins at the next full hour and lasts one: two hours from now always reach into it.
  // The panel's rows and sums, without the instant of the query.
  const entries = async () => {
    const { rows, summary } = await app.query('query.evaluationPanel');
    return { rows, summary };
  };
  const before = await entries();
  await app.click('entry-add-now');
  await app.type('entry-add-duration', '2:00');
  await saveEnabled();
  await app.click('entry-add-save');
  await app.notice('error', `This time lies in a blocked area (${rows[0].rangeText}). No time is tracked there.`);
  assert.deepEqual(await entries(), before);
  await app.dismissNotice();
});

test('a blocked area is deleted after asking', async () => {
  await app.click('blocked-menu');
  await app.click('blocked-menu-delete');
  assert.deepEqual(await app.dialog(), { title: 'Delete blocked area', message: 'Really delete this blocked area?' });
  await app.audit('the delete confirmation');
  await app.answerDialog(true);
  await app.notice('success', 'Blocked area deleted.');
  await app.absent('[data-testid="blocked-row"]');
  await app.dismissNotice();
});

test('the idle banner appears after an absence and "Subtract break" leaves the time away out', async () => {
  await app.click('timer-toggle');
  await app.notice('success', 'Timer started.');
  await app.dismissNotice();
  const { startedAt } = await app.query('query.timerPanel');
  // A key pressed a minute into the timer is the last activity; twenty minutes later, by the
  // program's clock, the user comes back and presses a key again.
  const lastActivity = startedAt + 60_000;
  const press = async () => {
    // The page reports presses at most once a second.
    await new Promise((resolve) => setTimeout(resolve, 1_100));
    await app.driver.actions().sendKeys(Key.SHIFT).perform();
  };
  await app.query('automation.setNow', { now: lastActivity });
  await press();
  await app.query('automation.setNow', { now: lastActivity + 20 * 60_000 + 5_000 });
  await press();
  const banner = await app.byTestId('idle-message');
  assert.match(await banner.getText(), /^You were away for 20 min\. The timer has run since .+\.$/);
  await app.screenshot('idle-banner');
  await app.audit('the idle banner');

  const entries = await entryCount();
  await app.click('idle-subtract');
  await app.absent('[data-testid="idle-banner"]');
  await app.notice('success', 'Timer stopped and saved.');
  await app.dismissNotice();
  await expectEntries(entries + 1);
  const panel = await app.query('query.timerPanel');
  assert.equal(panel.running, true, 'a new timer runs');
  assert.ok(panel.startedAt >= startedAt + 20 * 60_000, 'the new timer starts after the absence');
  // The new timer leads as the live row; the saved entry follows it.
  const { rows } = await app.query('query.evaluationPanel');
  assert.equal(rows[0].live, true);
  const saved = rows[1];
  assert.equal(saved.startTime, startedAt);
  const end = saved.startTime + saved.durationMs;
  assert.ok(end >= lastActivity && end < lastActivity + 2_000, 'the entry ends where the user left');

  await app.click('timer-toggle');
  await app.notice('success', 'Timer stopped and saved.');
});

test('a language switch shows the texts the core computes in the new language', async () => {
  const activityChoices = () =>
    app.driver.executeScript(
      `return [...document.querySelectorAll('[data-testid="timer-activity"] option')].map((option) => option.textContent);`,
    );
  assert.deepEqual(await activityChoices(), ['No activity']);
  await app.useLanguage('de');
  await app.eventually(activityChoices, (labels) => labels[0] === 'Keine Tätigkeit', 'the timer offers "Keine Tätigkeit"');
  await app.useLanguage('en');
  await app.eventually(activityChoices, (labels) => labels[0] === 'No activity', 'the timer offers "No activity"');
});
