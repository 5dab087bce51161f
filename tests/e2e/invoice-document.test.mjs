// The invoice document through the real program: the preview of an invoice shows its A4 pages and
// the preview banner, the download is refused without an IBAN, and a created invoice downloads as a
// PDF under its file name.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { launchWithDownloads } from './support/app.mjs';

const { app, downloads, downloaded } = await launchWithDownloads();

const hour = 3_600_000;
const at = (day) => new Date(2026, 0, day, 9, 0).getTime();
let projectId;

async function text(id) {
  return (await app.byTestId(id)).getText();
}

test('the preview shows the document on A4 pages with its banner', async () => {
  await app.useLanguage('en');
  const project = await app.query('core.addProject', { name: 'Website' });
  projectId = project.id;
  const customer = await app.query('core.addCustomer', { name: 'ACME GmbH', address: 'Road 2\n20095 Hamburg' });
  await app.query('core.updateProject', { projectId: project.id, changes: { customerId: customer.id, hourlyRate: 80 } });
  await app.query('core.saveCompany', { changes: { name: 'Ada Consulting', address: 'Main Street 1\n10115 Berlin', iban: 'DE02 1203 0000 0000 2020 51' } });
  for (let day = 5; day < 15; day++) await app.query('core.addEntry', { projectId: project.id, startTime: at(day), durationMs: hour, note: `Task ${day}` });
  await app.query('core.selectProject', { projectId: project.id });

  await app.click('invoice-preview-button');
  await app.byTestId('invoice-preview');
  assert.equal(await text('invoice-document-title'), 'Preview – Invoice 0001');
  assert.equal(
    await text('invoice-preview-banner'),
    'Non-binding preview: no invoice has been created, no number assigned and no time entries booked or locked.',
  );
  await app.absent('[data-testid="invoice-download"]');
  // Ten items beyond the inline limit of eight: the main page and one timesheet page, with the
  // closing part on a page of its own when it does not fit above the footer.
  const pages = await app.eventually(
    () => app.driver.executeScript(`return [...document.querySelectorAll('[data-testid="invoice-page"]')].map((page) => page.getAttribute('aria-label'));`),
    (labels) => labels.length >= 2,
    'the pages',
  );
  assert.equal(pages.at(-1), `Page ${pages.length} / ${pages.length}`);
  await app.audit('the invoice document');
  await app.screenshot('invoice-document');
  await app.click('invoice-preview-close');
  await app.absent('[data-testid="invoice-preview"]');
});

test('a created invoice downloads as a PDF, but not without an IBAN', async () => {
  // The invoice operations themselves do not ask for bank details; the download does.
  await app.query('core.saveCompany', { changes: { iban: '' } });
  await app.query('core.createInvoice', { projectId });
  await app.click('invoice-show');
  await app.byTestId('invoice-preview');
  await app.click('invoice-download');
  await app.notice('error', 'Bank details are missing. Add at least an IBAN under Settings → Invoice.');
  await app.dismissNotice();
  assert.equal(downloaded('').length, 0);

  // The current company's IBAN stands in for the one the invoice was created without.
  await app.query('core.saveCompany', { changes: { iban: 'DE02 1203 0000 0000 2020 51' } });
  await app.click('invoice-download');
  const file = await app.eventually(
    () => downloaded('.pdf'),
    (names) => names.length === 1,
    'the PDF lands in the download folder',
  );
  assert.equal(file[0], 'Invoice-0001.pdf');
  const bytes = await app.eventually(
    () => readFileSync(join(downloads, file[0])),
    (content) => content.subarray(-8).toString().includes('%%EOF'),
    'the PDF is complete',
  );
  assert.equal(bytes.subarray(0, 5).toString(), '%PDF-');
});
