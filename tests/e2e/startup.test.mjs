// Start-up with a data folder: the first-run wizard, what it stores, and a restart on the same data.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { withApp } from './support/app.mjs';

const home = mkdtempSync(join(tmpdir(), 'tallyhour-e2e-startup-'));
after(() => rmSync(home, { recursive: true, force: true }));

test('a first start shows the wizard; what it stores is there again after a restart', async () => {
  await withApp({ home, onboarding: 'keep' }, 'wizard-first-start', async (app) => {
    await app.byTestId('onboarding-wizard');
    // German until the user picks a language.
    assert.equal(await (await app.waitFor('#onboarding-title')).getText(), 'Willkommen bei Tallyhour');
    // Language, company, invoicing, and the plugins now that one is registered.
    assert.equal(await (await app.byTestId('onboarding-progress')).getText(), 'Schritt 1 von 4');
    await app.screenshot('wizard');
    await app.audit('the first-run wizard, step 1');

    await app.click('onboarding-language-en');
    await app.eventually(
      async () => (await app.byTestId('onboarding-progress')).getText(),
      (text) => text === 'Step 1 of 4',
      'the wizard should switch to English at once',
    );
    await app.click('onboarding-next');
    await app.audit('the first-run wizard, step 2');
    await app.type('onboarding-name', 'Studio Nord');
    await app.type('onboarding-email', 'hi@studio.test');
    await app.type('onboarding-address', 'Hafen 1');
    await app.click('onboarding-next');
    await app.audit('the first-run wizard, step 3');
    await app.type('onboarding-paymentTermDays', '30');
    await app.type('onboarding-prefix', '2026-');
    await app.click('onboarding-next');
    await app.audit('the first-run wizard, step 4');
    const notes = await app.element('[data-testid="onboarding-plugin-tallyhour.notes"]');
    assert.equal(await notes.isSelected(), false, 'Notes is off unless chosen');
    await (await notes.findElement(By.xpath('./ancestor::label[contains(@class, "wizard-plugin")]'))).click();
    await app.eventually(() => notes.isSelected(), (on) => on, 'the switch turns Notes on');
    await app.click('onboarding-start');
    await app.absent('[data-testid="onboarding-wizard"]');

    const { company, settings } = await app.query('query.settingsView');
    assert.deepEqual(
      {
        name: company.name,
        email: company.email,
        address: company.address,
        paymentTermDays: company.paymentTermDays,
        vatRate: company.vatRate,
        invoiceNumberPrefix: company.invoiceNumberPrefix,
      },
      { name: 'Studio Nord', email: 'hi@studio.test', address: 'Hafen 1', paymentTermDays: 30, vatRate: 19, invoiceNumberPrefix: '2026-' },
    );
    assert.equal(settings.onboardingCompleted, true);
    const { plugins } = await app.query('query.pluginSettings');
    assert.equal(plugins.find((plugin) => plugin.id === 'tallyhour.notes')?.enabled, true, 'the wizard turned Notes on');

    await app.submitNewProject('Website');
    await app.notice('success', 'Project created.');
    await app.expectProjects(['Website']);
  });

  await withApp({ home, onboarding: 'keep' }, 'wizard-restart', async (app) => {
    await app.expectProjects(['Website']);
    assert.equal(await app.driver.executeScript('return document.documentElement.lang'), 'en');
    const { company } = await app.query('query.settingsView');
    assert.equal(company.name, 'Studio Nord');
    assert.equal((await app.query('query.onboarding')).due, false);
    assert.equal((await app.driver.findElements({ css: '[data-testid="onboarding-wizard"]' })).length, 0);
  });
});

test('"Skip" closes the wizard with its notice and does not ask again', async () => {
  await withApp({ onboarding: 'keep' }, 'wizard-skip', async (app) => {
    await app.click('onboarding-skip');
    await app.notice(
      'info',
      'Einrichtung übersprungen. Firmendaten und Rechnungseinstellungen kannst du jederzeit in den Einstellungen ergänzen.',
    );
    await app.absent('[data-testid="onboarding-wizard"]');
    assert.equal((await app.query('query.onboarding')).due, false);
  });
});
