// The program in a network of the test's own: a plugin's request reaches the loopback HTTPS server
// by its name, with the test's authority trusted, and a name outside that network does not resolve.
// Runs the program with the probe plugins (tallyhour_probe), whose header actions fetch /echo.
import assert from 'node:assert/strict';
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchWithDownloads } from './support/app.mjs';
import { makeTestCertificates, startTestHttpsServer } from './support/test-network.mjs';

const shop = 'shop.tallyhour.test';
const certificates = makeTestCertificates([shop]);
const server = await startTestHttpsServer(certificates);
after(async () => {
  await server.stop();
  rmSync(certificates.folder, { recursive: true, force: true });
});

const { app, downloads, downloaded } = await launchWithDownloads({
  network: { hosts: [shop], authority: certificates.authority },
  env: { TALLYHOUR_PROBE_PORT: String(server.port) },
});

before(async () => {
  await app.useLanguage('en');
  // Header actions wait for the first project.
  await app.submitNewProject('Website');
  await app.click('settings-button');
  await app.click('settings-nav-plugins');
  await (await app.waitFor('[data-testid="plugin-row-tallyhour.probe"] label')).click();
  await app.notice('success', 'Plugin enabled.');
  await app.click('settings-close');
  await app.absent('[data-testid="settings-dialog"]');
});

test('a plugin fetches from a server of the test network by its name', async () => {
  await app.click('plugin-action-tallyhour.probe:fetch-shop');
  await app.notice('info', `200 GET /echo on ${shop}:${server.port}`);
  await app.audit('the header with the probe switched on');
  await app.eventually(() => downloaded('.json'), (files) => files.length === 1, 'the answer should be saved');
  const saved = JSON.parse(readFileSync(join(downloads, downloaded('.json')[0]), 'utf8'));
  assert.equal(saved.headers.host, `${shop}:${server.port}`);
});

test('a name outside the test network does not resolve', async () => {
  await app.click('plugin-action-tallyhour.probe:fetch-elsewhere');
  await app.notice('error', 'hostNotFound');
});
