// The calendar dialog: drawing, moving and resizing an entry with the pointer in the week view, a drop
// on a blocked area refused, the day and year views, each audited and photographed.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { launch } from './support/app.mjs';

const app = await launch();

/** The viewport point of a wall-clock minute in the day column of `date`. */
async function gridPoint(date, minute) {
  const point = await app.driver.executeScript(
    `const column = document.querySelector('[data-testid="calendar-column"][data-date="' + arguments[0] + '"]');
     const rect = column.getBoundingClientRect();
     return { x: rect.left + rect.width / 2, y: rect.top + (arguments[1] / 1440) * rect.height };`,
    date,
    minute,
  );
  return { x: Math.round(point.x), y: Math.round(point.y) };
}

/** Presses at one point of the grid, moves in steps to another and releases. */
async function drag(from, to) {
  await app.driver
    .actions()
    .move({ x: from.x, y: from.y })
    .press()
    .move({ x: from.x, y: from.y + Math.sign(to.y - from.y) * 6, duration: 50 })
    .move({ x: to.x, y: to.y, duration: 300 })
    .release()
    .perform();
}

/** The grid minutes of the entry segments shown, as "start-end". */
function segments() {
  return app.driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="calendar-segment"]')]
       .map((segment) => segment.dataset.startMinute + '-' + segment.dataset.endMinute);`,
  );
}

async function expectSegments(expected, message) {
  await app.eventually(segments, (seen) => JSON.stringify(seen) === JSON.stringify(expected), message);
}

/** The centre of the segment, or of its bottom edge. */
async function segmentPoint(edge) {
  const point = await app.driver.executeScript(
    `const segment = document.querySelector('[data-testid="calendar-segment"]');
     const rect = segment.getBoundingClientRect();
     return { x: rect.left + rect.width / 2, y: arguments[0] === 'bottom' ? rect.bottom - 2 : rect.top + rect.height / 2 };`,
    edge,
  );
  return { x: Math.round(point.x), y: Math.round(point.y) };
}

test('an entry is drawn, moved and resized in the week view; a drop on a blocked area is refused', async () => {
  await app.useLanguage('en');
  const projectId = (await app.query('core.addProject', { name: 'Alpha' })).id;
  await app.query('core.selectProject', { projectId });
  const today = await app.driver.executeScript(
    `const now = new Date(); const two = (n) => String(n).padStart(2, '0');
     return now.getFullYear() + '-' + two(now.getMonth() + 1) + '-' + two(now.getDate());`,
  );
  await app.click('calendar-button');
  await app.byTestId('calendar-grid');
  await app.waitFor(`[data-testid="calendar-column"][data-date="${today}"]`);

  // Drawn from 10:02 to 10:58: snapped to 10:00–11:00 for the selected project.
  await drag(await gridPoint(today, 602), await gridPoint(today, 658));
  await app.notice('success', 'Entry saved.');
  await expectSegments(['600-660'], 'the drawn entry lies at 10:00–11:00');

  // Moved an hour down by its middle.
  const middle = await segmentPoint('middle');
  await drag(middle, { x: middle.x, y: middle.y + 48 });
  await app.notice('success', 'Time entry updated.');
  await expectSegments(['660-720'], 'the moved entry lies at 11:00–12:00');

  // Its bottom edge pulled an hour further: 11:00–13:00.
  const bottom = await segmentPoint('bottom');
  await drag(bottom, { x: bottom.x, y: bottom.y + 48 });
  await app.notice('success', 'Time entry updated.');
  await expectSegments(['660-780'], 'the resized entry lies at 11:00–13:00');

  // A blocked area from 14:00 to 15:00; moving the entry two hours down would cover it.
  const [year, month, day] = today.split('-').map(Number);
  const blockedStart = await app.driver.executeScript(
    'return new Date(arguments[0], arguments[1] - 1, arguments[2], 14, 0).getTime();',
    year,
    month,
    day,
  );
  await app.query('core.addBlockedArea', { area: { startTime: blockedStart, durationMs: 3_600_000, label: 'Lunch walk' } });
  await app.waitFor('[data-testid="calendar-blocked"]');
  const again = await segmentPoint('middle');
  await drag(again, { x: again.x, y: again.y + 96 });
  await app.notice('error', 'There is a blocked area there. The entry stays where it was.');
  await expectSegments(['660-780'], 'the refused entry stays at 11:00–13:00');
  await app.dismissNotice();

  // The keyboard reaches the same actions: the focused entry moves a quarter hour down, Shift moves its end.
  await (await app.waitFor('[data-testid="calendar-segment"]')).sendKeys(Key.ARROW_DOWN);
  await app.notice('success', 'Time entry updated.');
  await expectSegments(['675-795'], 'the arrow key moves the entry to 11:15–13:15');
  await (await app.waitFor('[data-testid="calendar-segment"]')).sendKeys(Key.chord(Key.SHIFT, Key.ARROW_UP));
  await app.notice('success', 'Time entry updated.');
  await expectSegments(['675-780'], 'Shift+Up moves the end to 13:00');
  // Its menu from the keyboard: the copy would start at 13:00 and run into the blocked area, so it
  // starts after it.
  await (await app.waitFor('[data-testid="calendar-segment"]')).sendKeys(Key.chord(Key.SHIFT, Key.F10));
  await app.waitFor('[data-testid="calendar-menu"]');
  await app.click('calendar-menu-duplicate');
  await app.notice('success', 'Entry saved.');
  await expectSegments(['675-780', '900-1005'], 'the copy lies at 15:00–16:45');
  await app.dismissNotice();

  await app.audit('the calendar week view');
  await app.screenshot('calendar-week');

  await app.click('calendar-view-day');
  await app.eventually(
    () => app.driver.executeScript('return document.querySelectorAll(\'[data-testid="calendar-column"]\').length;'),
    (count) => count === 1,
    'the day view shows one column',
  );
  await app.waitFor(`[data-testid="calendar-column"][data-date="${today}"]`);
  await expectSegments(['675-780', '900-1005'], 'the day view shows the entries');
  await app.audit('the calendar day view');
  await app.screenshot('calendar-day');

  // The year view opens on this year with today marked and the day's load drawn.
  await app.click('calendar-view-year');
  const cell = await app.waitFor(`[data-testid="calendar-year-day"][data-date="${today}"]`);
  assert.equal(await cell.getAttribute('aria-current'), 'date');
  assert.match(await cell.getAttribute('class'), /calendar-year-busy/);
  assert.equal(await (await app.byTestId('calendar-heading')).getText(), String(year));
  await app.audit('the calendar year view');
  await app.screenshot('calendar-year');

  // The view is remembered: the calendar opens on the year again.
  await app.click('calendar-close');
  await app.absent('[data-testid="calendar-dialog"]');
  await app.click('calendar-button');
  await app.waitFor(`[data-testid="calendar-year-day"][data-date="${today}"]`);
  await app.click('calendar-close');
});
