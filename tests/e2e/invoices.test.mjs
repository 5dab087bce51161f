// Invoices through the real program: with company, customer and rate set, an invoice is created
// from the panel beside the timer, its entries lock, it shows in the preview and the overview, and
// cancelling it opens the entries again.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { launch } from './support/app.mjs';

const app = await launch();
const hour = 3_600_000;
// Monday, 5 January 2026.
const at = (day, hourOfDay) => new Date(2026, 0, day, hourOfDay, 0).getTime();

async function text(id) {
  return (await app.byTestId(id)).getText();
}

async function invoicedFlags(projectId) {
  const view = await app.query('query.evaluationPanel');
  assert.equal(view.projectId, projectId);
  return view.rows.map((row) => row.invoiced);
}

let projectId;

test('the panel names what is missing, then shows the open billable time', async () => {
  await app.useLanguage('en');
  await app.submitNewProject('Website');
  await app.notice('success', 'Project created.');
  await app.click('project-card-close');
  await app.dismissNotice();
  ({ projectId } = await app.query('query.evaluationPanel'));
  await app.query('core.addEntry', { projectId, startTime: at(5, 9), durationMs: hour, note: 'Layout' });
  await app.query('core.addEntry', { projectId, startTime: at(6, 9), durationMs: hour + 7 * 60_000, note: 'Build' });
  await app.query('core.addEntry', { projectId, startTime: at(7, 9), durationMs: hour / 2, note: 'Chat', billable: false });

  await app.eventually(() => text('invoice-blocker'), (seen) => seen.startsWith('Add your name and address under Settings → Company.'), 'company blocker');
  await app.audit('the invoice panel with a blocker');

  await app.query('core.saveCompany', { changes: { name: 'Ada Consulting', address: 'Main Street 1\n10115 Berlin', iban: 'DE02 1203 0000 0000 2020 51' } });
  await app.eventually(() => text('invoice-blocker'), (seen) => seen.startsWith('Add a customer under Settings → Customers.'), 'customer blocker');
  const customer = await app.query('core.addCustomer', { name: 'ACME GmbH', address: 'Road 2\n20095 Hamburg' });
  await app.eventually(() => text('invoice-blocker'), (seen) => seen.startsWith('Select a customer in the project editor.'), 'select-customer blocker');
  await app.query('core.updateProject', { projectId, changes: { customerId: customer.id } });
  await app.eventually(() => text('invoice-blocker'), (seen) => seen.startsWith('Enter an hourly rate in the project editor.'), 'rate blocker');
  await app.query('core.updateProject', { projectId, changes: { hourlyRate: 100 } });

  await app.absent('[data-testid="invoice-blocker"]');
  assert.equal(await text('invoice-customer'), 'ACME GmbH');
  assert.equal(await text('invoice-rate'), '€100.00/h');
  assert.equal(await text('invoice-open'), '2.12 h');
  assert.equal(await text('invoice-billed'), '2.00 h');
  assert.equal(await text('invoice-amount'), '€200.00 net · €238.00 gross');
  assert.equal(await text('invoice-none'), 'No invoices for this project yet.');
  await app.audit('the invoice panel');
  await app.screenshot('invoice-panel');
});

/** The preview window's accessible name. */
const previewName = () =>
  app.driver.executeScript(
    `const dialog = document.querySelector('[data-testid="invoice-preview"]');
     return document.getElementById(dialog.getAttribute('aria-labelledby')).textContent;`,
  );

test('creating an invoice locks its entries and opens its preview', async () => {
  await app.click('invoice-create');
  await app.notice('success', 'Invoice 0001 created.');
  await app.byTestId('invoice-preview');
  assert.equal(await previewName(), 'Show invoice');
  assert.equal(await text('invoice-net'), '€200.00');
  assert.equal(await text('invoice-gross'), '€238.00');
  await app.audit('the invoice preview');
  await app.click('invoice-preview-close');
  await app.absent('[data-testid="invoice-preview"]');

  // The billable entries are locked now; the non-billable one stays open.
  await app.eventually(() => invoicedFlags(projectId), (flags) => JSON.stringify(flags) === '[false,true,true]', 'billable entries invoiced');
  await app.eventually(() => app.texts('[data-testid="invoice-row"] .invoice-line'), (lines) => lines.length === 1 && lines[0].startsWith('0001 · Issued · '), 'the previous invoice');
  // Nothing billable is left open to invoice.
  assert.equal(await (await app.byTestId('invoice-create')).isEnabled(), false);
});

test('the overview lists the invoice with its badge and actions', async () => {
  await app.click('invoice-overview-button');
  await app.byTestId('invoice-overview');
  await app.eventually(
    () => app.texts('[data-testid="invoice-overview-row"] [data-testid="invoice-badge"]'),
    (badges) => JSON.stringify(badges) === '["Issued"]',
    'the issued badge',
  );
  await app.byTestId('invoice-mark-sent');
  await app.byTestId('invoice-overview-delete');
  await app.audit('the invoice overview');
  await app.screenshot('invoice-overview');
  await app.click('invoice-overview-close');
  await app.absent('[data-testid="invoice-overview"]');
});

test('cancelling the invoice opens its entries again', async () => {
  await app.click('invoice-cancel');
  assert.deepEqual(await app.dialog(), {
    title: 'Cancel invoice',
    message: 'Cancel invoice 0001? The included entries will be marked as “open” again.',
  });
  await app.answerDialog(true);
  await app.notice('success', 'Invoice cancelled.');
  await app.eventually(() => invoicedFlags(projectId), (flags) => flags.every((flag) => !flag), 'entries open again');
  await app.eventually(() => app.texts('[data-testid="invoice-row"] .invoice-line'), (lines) => lines[0]?.startsWith('0001 · Canceled · '), 'canceled status');
  assert.equal(await (await app.byTestId('invoice-cancel')).isEnabled(), false);
  // The canceled number stays used: the next preview shows 0002.
  await app.click('invoice-preview-button');
  assert.equal(await (await app.waitFor('#invoice-preview-title')).getText(), 'Invoice 0002');
  assert.equal(await previewName(), 'Preview invoice without creating it');
  await app.click('invoice-preview-close');
});
