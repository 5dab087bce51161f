// The calendar import in the real program: a calendar-week file chosen in the desktop's file dialog
// (the portal stand-in answers it), previewed, imported into the selected project, and the same file
// chosen again holds nothing but duplicates.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { withApp } from './support/app.mjs';
import { portalBus } from './support/portal.mjs';

const openImport = 'plugin-action-tallyhour.calendar-import:open-import';

const week = [
  'Date,Day,Title,Organizer/Location,Start Time,End Time,Status,Notes',
  '2026-11-16,Monday,"Review, part 2",Room 4,10:00,11:30,Confirmed,',
  '2026-11-17,Tuesday,Planning,,09:00,10:00,Tentative,',
  '2026-11-17,Tuesday,Canceled: Lunch,,12:00,13:00,Canceled,',
  '2026-11-18,Wednesday,Late,,23:00,00:30,Confirmed,',
].join('\n');

test('a calendar week is imported once; the same file again holds only duplicates', async () => {
  const home = mkdtempSync(join(tmpdir(), 'tallyhour-e2e-calendar-import-'));
  const file = join(home, 'calendar_week47_2026.csv');
  const chosen = join(home, 'chosen.txt');
  writeFileSync(file, week);
  writeFileSync(chosen, file);
  const bus = await portalBus(2, chosen);
  try {
    await withApp({ home, env: { DBUS_SESSION_BUS_ADDRESS: bus.address, GTK_USE_PORTAL: '1' } }, 'calendar-import', async (app) => {
      await app.useLanguage('en');
      // Header actions wait for the first project.
      await app.submitNewProject('Website');
      await app.expectProjects(['Website']);
      await app.click(openImport);
      await app.byTestId('calendar-import-backup-warning');
      await app.audit('the calendar import before a file is chosen');

      await app.click('calendar-import-choose');
      await app.byTestId('calendar-import-table');
      const summary = await (await app.byTestId('calendar-import-summary')).getText();
      assert.match(summary, /^3 events · 2 selected · 0 duplicates · /);
      assert.equal(await (await app.byTestId('calendar-import-errors')).getText(), 'Line 5: end time is not after start time (skipped).');
      assert.equal(await (await app.element('[data-testid="calendar-import-project"]')).getAttribute('value'), (await app.query('query.calendarImport', { page: 0 })).projectId);
      await app.audit('the calendar import preview');
      await app.screenshot('calendar-import-preview');

      // The cancelled lunch is ticked from the keyboard, then unticked again.
      const lunch = await app.element('input[aria-label="Import the event of line 4"]');
      await lunch.sendKeys(Key.SPACE);
      await app.eventually(
        async () => (await app.byTestId('calendar-import-confirm')).getText(),
        (label) => label === 'Import 3 events',
        'ticking the lunch counts it',
      );
      await (await app.element('input[aria-label="Import the event of line 4"]')).sendKeys(Key.SPACE);
      await app.eventually(
        async () => (await app.byTestId('calendar-import-confirm')).getText(),
        (label) => label === 'Import 2 events',
        'unticking the lunch counts it out',
      );
      await (await app.byTestId('calendar-import-confirm')).sendKeys(Key.ENTER);
      await app.notice('success', '2 events imported.');
      assert.equal(await (await app.byTestId('calendar-import-result-text')).getText(), '2 imported, 1 skipped.');
      await app.audit('the calendar import result');
      await app.screenshot('calendar-import-done');

      await app.click('calendar-import-another');
      await app.click('calendar-import-choose');
      await app.byTestId('calendar-import-table');
      assert.match(await (await app.byTestId('calendar-import-summary')).getText(), /^3 events · 0 selected · 2 duplicates · /);
      assert.equal(await (await app.byTestId('calendar-import-confirm')).isEnabled(), false);
    });
  } finally {
    bus.stop();
    rmSync(home, { recursive: true, force: true });
  }
});
