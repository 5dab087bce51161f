// Payments in the real program: an invoice falls due, thirty days later the payments panel lists it
// as overdue, a level-2 reminder is downloaded as a PDF and marked as sent, the invoice is marked
// paid after the confirmation and can no longer be deleted, and the customers tab rates the customer.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { launchWithDownloads } from './support/app.mjs';

const { app, downloads, downloaded } = await launchWithDownloads();
const openPayments = 'plugin-action-tallyhour.dunning:open-dunning';
const hour = 3_600_000;
const day = 24 * hour;
const issued = new Date(2026, 2, 1, 10, 0).getTime();

// The refusal code of a bridge call that must be refused, or null when it succeeds.
const refusalOf = (name, args) =>
  app.driver.executeScript(
    'return window.__TALLYHOUR__.invoke(arguments[0], arguments[1]).then(() => null, (error) => error.code);',
    name,
    args,
  );

const rowStatuses = () =>
  app.driver.executeScript(`return [...document.querySelectorAll('[data-testid="dunning-status"]')].map((status) => status.textContent);`);

test('an overdue invoice is reminded at level 2, marked as sent and paid', async () => {
  await app.useLanguage('en');
  await app.query('automation.setNow', { now: issued - day });
  const project = await app.query('core.addProject', { name: 'Website' });
  const customer = await app.query('core.addCustomer', { name: 'ACME GmbH', address: 'Road 2\n20095 Hamburg' });
  await app.query('core.updateCustomer', { customerId: customer.id, changes: { email: 'billing@acme.example' } });
  await app.query('core.updateProject', { projectId: project.id, changes: { customerId: customer.id, hourlyRate: 80 } });
  await app.query('core.saveCompany', { changes: { name: 'Ada Consulting', address: 'Main Street 1\n10115 Berlin', iban: 'DE02 1203 0000 0000 2020 51' } });
  for (let i = 0; i < 5; i++) await app.query('core.addEntry', { projectId: project.id, startTime: issued - (10 - i) * day, durationMs: 2 * hour, note: `Task ${i}` });
  await app.query('automation.setNow', { now: issued });
  const { invoice } = await app.query('core.createInvoice', { projectId: project.id });
  await app.query('core.switchPlugin', { pluginId: 'tallyhour.dunning', enabled: true });

  // Thirty days on, the invoice is sixteen days past its due day.
  await app.query('automation.setNow', { now: issued + 30 * day });
  await app.click(openPayments);
  await app.eventually(rowStatuses, (statuses) => statuses.length === 1 && statuses[0] === '16 days overdue', 'the invoice is overdue');
  assert.equal(await (await app.byTestId('dunning-overdue')).getText(), '€952.00');
  await app.audit('the payments panel');

  // Level 2 charges interest for the sixteen days.
  await (await (await app.byTestId('dunning-level')).findElement(By.css('option[value="2"]'))).click();
  await app.eventually(
    () => app.driver.executeScript(`return document.querySelector('[data-testid="dunning-figures"]').textContent;`),
    (figures) => figures.includes('Late-payment interest (9 % p.a.)') && figures.includes('€3.76'),
    'the level-2 figures',
  );
  await app.click('dunning-pdf');
  await app.notice('success', 'Reminder (level 2) for invoice 0001 generated.');
  const file = await app.eventually(() => downloaded('.pdf'), (names) => names.length === 1, 'the reminder lands in the download folder');
  assert.equal(file[0], 'Reminder-Level2-0001.pdf');
  const bytes = await app.eventually(
    () => readFileSync(join(downloads, file[0])),
    (content) => content.subarray(-8).toString().includes('%%EOF'),
    'the PDF is complete',
  );
  assert.equal(bytes.subarray(0, 5).toString(), '%PDF-');

  // Marked as sent from the keyboard.
  await (await app.byTestId('dunning-mark-sent')).sendKeys(Key.ENTER);
  await app.notice('success', 'Level 2 reminder for invoice 0001 recorded.');
  await app.eventually(
    () => app.driver.executeScript(`return document.querySelector('[data-testid="dunning-last"]')?.textContent ?? '';`),
    (text) => text.startsWith('Last dunned:') && text.endsWith('(level 2)'),
    'the reminder is shown as the last one',
  );
  assert.equal(await (await app.byTestId('dunning-level')).getAttribute('value'), '3');
  await app.screenshot('dunning-reminders');

  // Dunned invoices stay: deleting is refused.
  assert.equal(await refusalOf('core.discardInvoice', { invoiceId: invoice.id, confirmedUnused: true }), 'invoiceNotDiscardable');

  await app.click('dunning-toggle-paid');
  assert.deepEqual(await app.dialog(), { title: 'Mark invoice as paid?', message: 'Invoice 0001 will be tracked as paid in dunning.' });
  await app.audit('the payment confirmation');
  await app.answerDialog(true);
  await app.notice('success', 'Invoice 0001 marked as paid.');
  await app.eventually(rowStatuses, (statuses) => statuses[0] === 'paid', 'the invoice is paid');
  assert.equal(await (await app.byTestId('dunning-pdf')).isEnabled(), false);
  assert.equal(await (await app.byTestId('dunning-action-reason')).getText(), 'Locked: this invoice is tracked as paid.');
});

test('the customers tab rates how the customer pays', async () => {
  await app.click('dunning-tab-customers');
  const row = await app.waitFor('[data-testid="dunning-customer-row"]');
  assert.ok((await row.getText()).includes('ACME GmbH'));
  assert.equal(await (await row.findElement(By.css('[data-testid="dunning-rating"]'))).getText(), 'poor');
  await app.audit('the customers tab');
  await app.screenshot('dunning-customers');
});
