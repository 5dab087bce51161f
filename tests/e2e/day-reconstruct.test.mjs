// A day completed from the calendar: the day's action opens the panel on that day, one gap is filled
// from its suggestion, the other becomes a break, and a gap that appears later is created through
// the batch review. The weekly profile opens beside the timeline.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withApp } from './support/app.mjs';

test('the calendar reconstructs a day: fill, break, batch review and the weekly profile', async () => {
  await withApp({}, 'day-reconstruct', async (app) => {
    await app.useLanguage('en');
    const projectId = (await app.query('core.addProject', { name: 'Alpha' })).id;
    await app.query('core.selectProject', { projectId });
    const { today, weekday, at } = await app.driver.executeScript(
      `const now = new Date(); const two = (n) => String(n).padStart(2, '0');
       const at = [9, 10, 11, 12, 14, 15, 16, 17].map((hour) => new Date(now.getFullYear(), now.getMonth(), now.getDate(), hour).getTime());
       return { today: now.getFullYear() + '-' + two(now.getMonth() + 1) + '-' + two(now.getDate()), weekday: (now.getDay() + 6) % 7, at };`,
    );
    const hour = 3_600_000;
    // 09–10, 11–12 and 14–15: gaps 10–11 and 12–14.
    for (const start of [at[0], at[2], at[4]]) await app.query('core.addEntry', { projectId, startTime: start, durationMs: hour, note: '' });

    await app.click('calendar-button');
    await app.byTestId('calendar-grid');
    const dayActions = await app.driver.findElements({ css: '[data-testid="calendar-day-action-tallyhour.day-reconstruct:open-day"]' });
    assert.equal(dayActions.length, 7, 'every day of the week offers the reconstruction');
    await dayActions[weekday].click();

    const gapCount = async () => (await app.byTestId('day-gap-count')).getText();
    await app.byTestId('day-reconstruct');
    await app.eventually(gapCount, (text) => text === '2 open gaps', 'the day shows its two gaps');
    assert.equal(await (await app.byTestId('day-reconstruct-date')).getAttribute('value'), today);
    await app.audit('the day timeline');
    await app.screenshot('day-reconstruct');

    // The first gap filled from its suggestion.
    await (await app.waitFor('[data-testid="day-fill-gap"]')).click();
    await app.notice('success', 'Gap from 10:00 to 11:00 was filled.');
    await app.eventually(gapCount, (text) => text === '1 open gap', 'the filled gap is gone');

    // The second marked as a break from its menu.
    await (await app.waitFor(`[data-testid="day-gap-menu-${at[3]}"]`)).click();
    await app.click(`day-gap-menu-${at[3]}-mark-break`);
    await app.notice('success', 'Gap marked as a break.');
    await app.eventually(gapCount, (text) => text === 'No open gaps', 'the break leaves no gap');

    // A new entry at 16:00 opens the gap 15–16, which the batch review creates.
    await app.query('core.addEntry', { projectId, startTime: at[6], durationMs: hour, note: '' });
    await app.eventually(gapCount, (text) => text === '1 open gap', 'the new entry opens a gap');
    await app.click('day-review-all');
    await app.notice('info', '1 drafts generated.');
    const draft = await app.waitFor('[data-testid="day-batch"] [data-testid^="day-draft-"] button');
    await draft.click();
    await app.eventually(
      async () => (await app.byTestId('day-batch-create')).getText(),
      (label) => label === 'Create 1 selected entry',
      'the selected draft counts in the footer',
    );
    await app.audit('the batch review');
    await app.screenshot('day-batch-review');
    await app.click('day-batch-create');
    await app.notice('success', '1 entry was created.');
    await app.eventually(gapCount, (text) => text === 'No open gaps', 'the batch closed the last gap');

    await app.click('day-open-profile');
    await app.byTestId('day-profile');
    await app.audit('the weekly profile');
    await app.screenshot('day-profile');
    await app.click('day-profile-cancel');

    await app.click('plugin-panel-close');
    await app.absent('[data-testid="day-reconstruct"]');
    const entries = await app.query('query.dayReconstruct', { date: today });
    assert.equal(entries.items.filter((item) => item.type === 'entry').length, 6);
  });
});
