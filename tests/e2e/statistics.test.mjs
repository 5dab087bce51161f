// Statistics and the revenue gauge in the real program: two invoices, one of them paid in Payments; the
// statistics window in both trend modes with a ranking opened in full; in small-business mode the gauge
// and its header widget; outside it the widget shows the year's paid and unpaid revenue and opens
// Payments.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { launch } from './support/app.mjs';

const app = await launch();
const hour = 3_600_000;
const day = 24 * hour;
const now = new Date(2026, 5, 17, 10, 0).getTime();

const text = (selector) => app.driver.executeScript('return document.querySelector(arguments[0])?.textContent ?? null;', selector);
const widgetLabel = () => app.driver.executeScript(`return document.querySelector('[data-testid="revenue-widget"]')?.getAttribute('aria-label') ?? '';`);

test('two invoices, one of them paid in Payments', async () => {
  await app.useLanguage('en');
  await app.query('automation.setNow', { now: now - 20 * day });
  const customer = await app.query('core.addCustomer', { name: 'ACME GmbH', address: 'Road 2\n20095 Hamburg' });
  await app.query('core.saveCompany', { changes: { name: 'Ada Consulting', address: 'Main Street 1\n10115 Berlin', iban: 'DE02 1203 0000 0000 2020 51' } });
  // Six projects, so the ranking of projects by time has more than five rows.
  const projects = [];
  for (let i = 0; i < 6; i++) {
    const project = await app.query('core.addProject', { name: `Project ${i + 1}` });
    await app.query('core.updateProject', { projectId: project.id, changes: { customerId: customer.id, hourlyRate: 80 } });
    await app.query('core.addEntry', { projectId: project.id, startTime: now - (12 - i) * day, durationMs: (i + 1) * hour, note: `Work ${i + 1}` });
    projects.push(project);
  }
  await app.query('automation.setNow', { now: now - 5 * day });
  const { invoice: first } = await app.query('core.createInvoice', { projectId: projects[5].id });
  await app.query('core.createInvoice', { projectId: projects[4].id });
  await app.query('core.addEntry', { projectId: projects[0].id, startTime: now - 2 * day, durationMs: 3 * hour, note: 'Still open' });
  await app.query('automation.setNow', { now });
  await app.query('core.switchPlugin', { pluginId: 'tallyhour.dunning', enabled: true });

  await app.click('plugin-action-tallyhour.dunning:open-dunning');
  await app.eventually(() => app.texts('[data-testid="dunning-row"]'), (rows) => rows.length === 2, 'both invoices are listed');
  await app.eventually(
    () => app.driver.executeScript(`return [...document.querySelectorAll('[data-testid="dunning-row"]')].findIndex((row) => row.textContent.includes(arguments[0]));`, first.number),
    (index) => index >= 0,
    'the first invoice is listed',
  );
  await app.driver.executeScript(`[...document.querySelectorAll('[data-testid="dunning-row"]')].find((row) => row.textContent.includes(arguments[0])).click();`, first.number);
  await app.click('dunning-toggle-paid');
  await app.answerDialog(true);
  await app.notice('success', `Invoice ${first.number} marked as paid.`);
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await app.absent('[data-testid="dunning-cards"]');
});

test('the statistics window in both modes, a ranking opened in full', async () => {
  await app.click('statistics-button');
  await app.eventually(() => text('[data-testid="statistics-figure-tracked"] dd strong'), (value) => value === '24.00 h', 'the tracked time of this month');
  assert.equal(await text('[data-testid="statistics-figure-invoicedNet"] dd strong'), '€880.00');
  assert.equal(await text('[data-testid="statistics-figure-entries"] dd strong'), '7');
  const bars = await app.driver.executeScript(`return [...document.querySelectorAll('[data-testid="statistics-bar"]')].map((bar) => bar.getAttribute('aria-label'));`);
  assert.equal(bars.length, 30);
  assert.ok(bars.includes('06/05 · 1.00 h · €0.00'), bars.join('\n'));
  await app.audit('the statistics window');
  await app.screenshot('statistics');

  // The revenue mode and the full ranking, from the keyboard.
  await (await app.byTestId('statistics-mode-revenue')).sendKeys(Key.ENTER);
  await app.eventually(() => text('#statistics-chart-title'), (title) => title === 'Invoiced revenue', 'the revenue mode');
  const toggle = await app.byTestId('statistics-ranking-projectsByTime-toggle');
  assert.equal(await toggle.getText(), 'Show all (6)');
  await toggle.sendKeys(Key.ENTER);
  await app.eventually(() => text('[data-testid="statistics-ranking-projectsByTime-toggle"]'), (label) => label === 'Show less', 'the ranking is open');
  assert.equal(
    await app.driver.executeScript(`return document.querySelectorAll('[data-testid="statistics-ranking-projectsByTime"] li').length;`),
    6,
  );
  assert.equal(await text('#statistics-chart-title'), 'Invoiced revenue');
  await app.audit('the statistics window in revenue mode');
  await app.screenshot('statistics-revenue');
  await app.click('statistics-close');
  await app.absent('[data-testid="statistics-dialog"]');
});

test('in small-business mode the gauge and its widget', async () => {
  await app.query('core.switchPlugin', { pluginId: 'tallyhour.smallBusiness', enabled: true });
  await app.query('core.saveCompany', { changes: { smallBusiness: true } });
  await app.eventually(widgetLabel, (label) => label.startsWith('Revenue status: €880.00 / €25,000.00 (4%)'), 'the widget shows the gauge');
  await app.screenshot('revenue-widget');
  await app.click('plugin-action-tallyhour.smallBusiness:open');
  await app.eventually(() => text('[data-testid="revenue-used"]'), (used) => used === '€880.00 of €25,000.00', 'the gauge panel');
  assert.equal(await text('[data-testid="revenue-message"] strong'), 'All clear');
  await app.audit('the revenue gauge');
  await app.screenshot('revenue-gauge');
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await app.absent('[data-testid="revenue-gauge"]');
});

test('outside it the widget shows the annual revenue and opens Payments', async () => {
  await app.query('core.saveCompany', { changes: { smallBusiness: false } });
  await app.eventually(
    widgetLabel,
    (label) => label.startsWith('Annual revenue: €') && label.includes(' paid and '),
    'the widget shows the paid split',
  );
  assert.equal(await app.driver.executeScript(`return document.querySelector('[data-testid="plugin-action-tallyhour.smallBusiness:open"]');`), null);
  await (await app.byTestId('revenue-widget')).sendKeys(Key.ENTER);
  await app.byTestId('dunning-cards');
});
