// Data quality in a workspace with faults: the panel opens from the header and checks at once, an
// e-mail is corrected in place, a group is dismissed and brought back with Undo, the overlap scope
// is switched, an overlap is shown in the calendar, and the next start warns about the error left.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { withApp } from './support/app.mjs';

const openQuality = 'plugin-action-tallyhour.consistency-check:open-consistency';
const hour = 3_600_000;

/** The rules of the groups the panel shows, in order. */
const groupRules = (app) =>
  app.driver.executeScript(`return [...document.querySelectorAll('[data-testid="consistency-group"]')].map((group) => group.dataset.rule);`);

const group = (app, rule) => app.waitFor(`[data-testid="consistency-group"][data-rule="${rule}"]`);

test('faults are found, fixed in place, dismissed and restored, and warned about at the next start', async () => {
  const home = mkdtempSync(join(tmpdir(), 'tallyhour-e2e-'));
  try {
    await withApp({ home }, 'data-quality', async (app) => {
      await app.useLanguage('en');
      await app.submitNewProject('Website');
      await app.submitNewProject('App');
      const projects = await app.query('query.mainView');
      const idOf = (name) => projects.projects.find((row) => row.project.name === name).project.id;
      const [web, mobile] = [idOf('Website'), idOf('App')];
      const acme = await app.query('core.addCustomer', { name: 'ACME', address: '', email: 'ap.acme.example' });
      await app.query('core.addCustomer', { name: 'Beta', address: '', email: 'office@beta.example' });
      await app.query('core.updateProject', { projectId: web, changes: { customerId: acme.id } });
      const day = new Date();
      day.setDate(day.getDate() - 1);
      day.setHours(9, 0, 0, 0);
      const nine = day.getTime();
      await app.query('core.addEntry', { projectId: web, startTime: nine, durationMs: 1.5 * hour, note: 'Homepage' });
      await app.query('core.addEntry', { projectId: mobile, startTime: nine + hour, durationMs: hour, note: 'Login' });
      const empty = await app.query('core.addEntry', { projectId: mobile, startTime: nine + 4 * hour, durationMs: hour, note: 'Review' });
      await app.query('core.updateEntry', { entryId: empty.id, changes: { durationMs: 0 } });

      await app.click(openQuality);
      await app.eventually(() => groupRules(app), (rules) => rules.includes('customer.invalid-email') && rules.includes('entry.overlap'), 'the check finds the faults');
      assert.equal(await (await app.byTestId('consistency-run')).getText(), 'Run again');
      await app.audit('the data quality panel');
      await app.screenshot('data-quality');

      // The suspicious e-mail, corrected in its own row.
      const email = await group(app, 'customer.invalid-email');
      const input = await email.findElement(By.css('[data-testid="consistency-fix-input"]'));
      assert.equal(await input.getAttribute('value'), 'ap.acme.example');
      await input.clear();
      await input.sendKeys('ap@acme.example');
      const save = await email.findElement(By.css('[data-testid="consistency-fix-save"]'));
      await app.eventually(() => save.isEnabled(), (enabled) => enabled, 'a valid address may be saved');
      await app.audit('a fix being typed');
      await app.screenshot('data-quality-fix');
      await save.click();
      await app.notice('success', 'Correction saved.');
      await app.eventually(() => groupRules(app), (rules) => !rules.includes('customer.invalid-email'), 'the finding goes once fixed');

      // Both customers lack an address: the group is dismissed, then brought back.
      const addresses = await group(app, 'customer.missing-address');
      await (await addresses.findElement(By.css('[data-testid="consistency-dismiss-group"]'))).click();
      await app.notice('success', '2 findings dismissed.');
      await app.eventually(() => groupRules(app), (rules) => !rules.includes('customer.missing-address'), 'the dismissed group is hidden');
      await app.click('notice-action');
      await app.notice('success', '2 finding(s) restored.');
      await app.eventually(() => groupRules(app), (rules) => rules.includes('customer.missing-address'), 'Undo brings it back');

      // Per project the two entries of different projects no longer overlap.
      const scope = await app.byTestId('consistency-overlap-scope');
      await (await scope.findElement(By.css('option[value="project"]'))).click();
      await app.eventually(() => groupRules(app), (rules) => !rules.includes('entry.overlap'), 'no overlap within a project');
      await (await scope.findElement(By.css('option[value="all"]'))).click();
      const overlap = await group(app, 'entry.overlap');
      await app.eventually(() => overlap.getText(), (text) => text.includes('09:00–11:00 · 2 entries') && text.includes('Website / App'), 'the overlap with its span');
      await app.audit('the overlaps');
      await app.screenshot('data-quality-overlaps');
      const show = await overlap.findElement(By.css('[data-testid="consistency-show-calendar"]'));
      await app.driver.executeScript('arguments[0].scrollIntoView({ block: "center" });', show);
      await app.click('consistency-show-calendar');
      await app.byTestId('calendar-dialog');
    });

    // The entry without duration is still an error: the next start says so.
    await withApp({ home }, 'data-quality-restart', async (app) => {
      await app.eventually(
        () => app.texts('[data-testid="notice-message"]'),
        (texts) => texts.includes('Data quality: 1 critical error(s) in your data. Open the data check for details.'),
        'the start-up notice',
      );
    });
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
