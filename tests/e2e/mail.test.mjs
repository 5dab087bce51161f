// Email sending in the real program, with a real SMTP server reached by its name in the test's own
// network: Settings › Email filled in and the connection tested, an invoice sent from the panel
// (its PDF the same as the download), and, with the server stopped, an error and nothing recorded.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { By } from 'selenium-webdriver';
import { launch } from './support/app.mjs';
import { makeTestCertificates } from './support/test-network.mjs';

const host = 'mail.tallyhour.test';
const smtpScript = resolve(dirname(fileURLToPath(import.meta.url)), '../connectors/smtp_server/server.mjs');
const certificates = makeTestCertificates([host]);
const received = mkdtempSync(join(tmpdir(), 'tallyhour-smtp-'));

// The connector tests' SMTP server on 2525, one of the three ports the program dials.
async function startSmtpServer() {
  const server = spawn(process.execPath, [smtpScript, JSON.stringify({
    port: 2525, key: certificates.key, cert: certificates.cert, username: 'max@example.org',
    password: 's3cret pass', authMethods: ['PLAIN', 'LOGIN'], outDir: received,
  })], { stdio: ['pipe', 'pipe', 'inherit'] });
  process.once('exit', () => server.kill());
  const lines = createInterface({ input: server.stdout });
  await new Promise((done, failed) => {
    lines.once('line', done);
    server.once('exit', (code) => failed(new Error(`the SMTP server stopped (${code})`)));
  });
  lines.close();
  return () => new Promise((done) => {
    if (server.exitCode !== null) return done();
    server.once('exit', done);
    server.kill();
  });
}

const stopServer = await startSmtpServer();
after(async () => {
  await stopServer();
  rmSync(certificates.folder, { recursive: true, force: true });
  rmSync(received, { recursive: true, force: true });
});

const app = await launch({ network: { hosts: [host], authority: certificates.authority } });
const hour = 3_600_000;
const at = (day) => new Date(2026, 0, day, 9, 0).getTime();
let invoiceId;

// The PDF without its creation time, which the writer stamps to the second.
const undated = (pdf) => pdf.toString('latin1').replace(/\/(CreationDate|ModDate) \([^)]*\)/g, '/$1 ()');

// The attachment of a received message, decoded.
function attachmentOf(message) {
  const part = message.split(/\r\n--[^\r\n]+\r\n/).find((chunk) => /Content-Type: application\/pdf/i.test(chunk));
  assert.ok(part, 'the message carries a PDF');
  const body = part.split('\r\n\r\n').slice(1).join('\r\n\r\n').replace(/\r\n--[^\r\n]*--\s*$/, '');
  return Buffer.from(body.replace(/\s+/g, ''), 'base64');
}

test('Settings › Email: filled in, the connection tested', async () => {
  await app.useLanguage('en');
  const project = await app.query('core.addProject', { name: 'Website' });
  const customer = await app.query('core.addCustomer', { name: 'ACME GmbH', address: 'Road 2\n20095 Hamburg', email: 'billing@acme.example' });
  await app.query('core.updateProject', { projectId: project.id, changes: { customerId: customer.id, hourlyRate: 80 } });
  await app.query('core.saveCompany', { changes: { name: 'Ada Consulting', address: 'Main Street 1\n10115 Berlin', iban: 'DE02 1203 0000 0000 2020 51' } });
  for (let day = 5; day < 8; day++) await app.query('core.addEntry', { projectId: project.id, startTime: at(day), durationMs: hour, note: `Task ${day}` });
  invoiceId = (await app.query('core.createInvoice', { projectId: project.id })).invoice.id;

  await app.click('settings-button');
  await app.click('settings-nav-plugins');
  // The mail plugin's row stands far down the list, below the fold of the section.
  const mailSwitch = await app.waitFor('[data-testid="plugin-row-tallyhour.mail"] label');
  await app.driver.executeScript('arguments[0].scrollIntoView({ block: "center" });', mailSwitch);
  await mailSwitch.click();
  await app.notice('success', 'Plugin enabled.');
  await app.click('settings-nav-plugin:tallyhour.mail:email');
  await app.byTestId('mail-settings');
  await app.type('mail-from-name', 'Ada Consulting');
  await app.type('mail-from-address', 'max@example.org');
  await app.type('mail-smtp-host', `https://${host.toUpperCase()}:2525/`);
  const port = await app.byTestId('mail-smtp-port');
  await app.driver.executeScript('arguments[0].scrollIntoView({ block: "center" });', port);
  await (await port.findElement(By.xpath('.//option[. = "2525"]'))).click();
  await app.type('mail-smtp-user', 'max@example.org');
  await app.type('mail-smtp-password', 's3cret pass');
  await app.click('mail-test-connection');
  await app.eventually(async () => (await app.byTestId('mail-settings-result')).getText(), (text) => text === 'Connection and sign-in successful.', 'the test signs in');
  const settings = await app.query('query.mailSettings');
  assert.equal(settings.form.smtpHost, host);
  assert.equal(settings.form.smtpPort, 2525);
  assert.equal(settings.status.key, 'ready');
  await app.audit('Settings › Email after a successful test');
  await app.screenshot('mail-settings');
  await app.click('settings-close');
  await app.absent('[data-testid="settings-dialog"]');
});

test('an invoice is sent from the panel with the PDF of the download', async () => {
  await app.click('plugin-action-tallyhour.mail:open-mail');
  await app.byTestId('mail-composer');
  assert.equal(await app.driver.executeScript(`return document.getElementById('mail-to').value;`), 'billing@acme.example');
  assert.equal(await app.driver.executeScript(`return document.getElementById('mail-subject').value;`), 'Invoice 0001 from Ada Consulting');
  await app.audit('the mail panel with its composer');
  await app.screenshot('mail-panel');

  await app.click('mail-send');
  await app.byTestId('mail-sent');
  assert.equal(await (await app.byTestId('mail-sent-headline')).getText(), 'Invoice 0001 sent to billing@acme.example.');
  await app.audit('the sent invoice');
  await app.screenshot('mail-sent');

  await app.eventually(() => existsSync(join(received, '1.json')), (there) => there, 'the server has the message');
  const envelope = JSON.parse(readFileSync(join(received, '1.json'), 'utf8'));
  assert.deepEqual(envelope.rcptTo, ['billing@acme.example', 'max@example.org']);
  const message = readFileSync(join(received, '1.eml'), 'latin1');
  assert.doesNotMatch(message, /^Bcc:/im);
  const download = await app.query('query.invoicePdf', { invoiceId, download: false });
  assert.equal(undated(attachmentOf(message)), undated(Buffer.from(download.contentBase64, 'base64')));
  const invoice = (await app.query('query.mailPanel', { invoiceId })).invoices.find((row) => row.id === invoiceId);
  assert.equal(invoice.sent, true);
});

test('with the server stopped, sending again fails and records nothing', async () => {
  await stopServer();
  const before = await app.query('query.mailPanel', { invoiceId });
  await app.click('mail-send-again');
  await app.byTestId('mail-composer');
  await app.type('mail-text', 'A second try.');
  await app.click('mail-send');
  await app.eventually(async () => (await app.byTestId('mail-result')).getText(), (text) => text === 'No connection to the SMTP server. Please check hostname, port, and encryption.', 'the failure is shown');
  assert.equal(await app.driver.executeScript(`return document.getElementById('mail-text').value;`), 'A second try.');
  const afterwards = await app.query('query.mailPanel', { invoiceId });
  assert.deepEqual(afterwards.invoices, before.invoices);
  await app.audit('the composer after a failed send');
});
