// E-invoices as a user meets them: an invoice for a customer whose address has no postal code is
// created and the plugin says its XRechnung is still incomplete; the recipient's postal code and
// city are filled in on the panel, the XRechnung is downloaded (and passes the UBL schema), and the
// downloaded file is read back in the viewer.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { By, Key } from 'selenium-webdriver';
import { launchWithDownloads } from './support/app.mjs';

const { app, downloads, downloaded } = await launchWithDownloads();
const openEInvoice = 'plugin-action-tallyhour.e-invoice:open-e-invoice';
// The UBL schemas lie beside the clone with the other data published by others (the build names
// the folder; by default ../shared/fixtures from the project root).
const fixtures = process.env.TALLYHOUR_SHARED_FIXTURES ?? resolve(dirname(fileURLToPath(import.meta.url)), '../../../shared/fixtures');
const schema = join(fixtures, 'xrechnung/xsd/UBL-2.1/xsdrt/maindoc/UBL-Invoice-2.1.xsd');

const status = async () => (await app.byTestId('einvoice-status')).getText();

test('an incomplete e-invoice is completed on the panel and downloaded', async () => {
  await app.useLanguage('en');
  await app.submitNewProject('Website');
  await app.expectProjects(['Website']);
  await app.query('core.switchPlugin', { pluginId: 'tallyhour.e-invoice', enabled: true });
  await app.query('core.saveCompany', {
    changes: {
      name: 'Ada Consulting',
      address: 'Musterweg 1\nD-12345 Berlin\nDeutschland',
      email: 'ada@example.org',
      phone: '+49 30 1234',
      vatId: 'DE123456789',
      iban: 'DE02 1203 0000 0000 2020 51',
    },
  });
  const customer = await app.query('core.addCustomer', { name: 'Acme GmbH', address: 'Hafenstraße 5\nHamburg', email: 'billing@acme.example' });
  const { projectId } = await app.query('query.evaluationPanel');
  await app.query('core.updateProject', { projectId, changes: { customerId: customer.id, hourlyRate: 85 } });
  await app.query('core.addEntry', { projectId, startTime: Date.now() - 7_200_000, durationMs: 1_800_000, note: 'Layout' });
  await app.eventually(async () => (await app.byTestId('invoice-create')).isEnabled(), (enabled) => enabled, 'an invoice can be made');

  await app.recordNotices();
  await app.click('invoice-create');
  await app.eventually(
    () => app.driver.executeScript('return window.__e2eNotices;'),
    (notices) => notices.some((notice) => notice.kind === 'info' && notice.message === 'Invoice 0001: e-invoice still incomplete (2 item(s)).'),
    'the plugin says the e-invoice is incomplete',
  );

  await app.click('invoice-preview-close');
  await app.absent('[data-testid="invoice-preview"]');

  await app.click(openEInvoice);
  await app.byTestId('einvoice-detail');
  assert.equal(await status(), '2 item(s) open');
  assert.equal(await (await app.byTestId('einvoice-download')).isEnabled(), false);
  assert.deepEqual(await app.texts('[data-testid="einvoice-check"] li'), ['Buyer city missing.', 'Buyer postal code missing.']);
  await app.audit('the e-invoice panel with open items');

  // The recipient's postal code and city, typed and left with the Tab key: each field is stored.
  await app.type('einvoice-recipient-postalCode', '20095' + Key.TAB);
  await app.type('einvoice-recipient-city', 'Hamburg' + Key.TAB);
  await app.eventually(status, (text) => text === 'Ready to export', 'the e-invoice becomes ready');
  assert.equal(await (await app.byTestId('einvoice-download')).isEnabled(), true);
  await app.audit('the ready e-invoice');
  await app.screenshot('e-invoice-export');

  await app.click('einvoice-download');
  await app.notice('success', 'E-invoice 0001 downloaded.');
  await app.eventually(() => downloaded('.xml'), (files) => files.includes('XRechnung-0001.xml'), 'the XRechnung arrives');
  const file = join(downloads, 'XRechnung-0001.xml');
  const lint = spawnSync('xmllint', ['--noout', '--nonet', '--schema', schema, file], { encoding: 'utf8' });
  assert.equal(lint.status, 0, lint.stderr);
  assert.match(readFileSync(file, 'utf8'), /<cbc:PostalZone>20095<\/cbc:PostalZone>/);
});

test('the downloaded XRechnung is read back in the viewer', async () => {
  // The tabs follow the arrow keys.
  await (await app.byTestId('einvoice-tab-export')).sendKeys(Key.ARROW_RIGHT);
  await app.byTestId('einvoice-drop');
  assert.equal(await app.driver.executeScript('return document.activeElement?.dataset.testid;'), 'einvoice-tab-view');
  await app.audit('the e-invoice viewer');

  await (await app.driver.findElement(By.css('[data-testid="einvoice-file"]'))).sendKeys(join(downloads, 'XRechnung-0001.xml'));
  await app.byTestId('einvoice-received');
  assert.equal(await (await app.byTestId('einvoice-received-number')).getText(), '0001');
  assert.equal(await (await app.byTestId('einvoice-file-name')).getText(), 'File: XRechnung-0001.xml');
  assert.equal(await status(), 'XRechnung (UBL)');
  assert.match(await (await app.byTestId('einvoice-received-check')).getText(), /All mandatory fields present, totals consistent\./);
  assert.match(await (await app.byTestId('einvoice-received-buyer')).getText(), /20095 Hamburg · DE/);
  await app.audit('a received e-invoice');
  await app.screenshot('e-invoice-reader');

  await app.click('einvoice-close');
  await app.absent('[data-testid="einvoice-received"]');
});
