// Backups through the real program: "Back up now" into the backup folder, the history lists it, and
// "Load" with "Restore everything" brings back a deleted project (after a safety backup of the state it
// replaces); a downloaded backup then starts a fresh data folder from the first-run wizard.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { App, launchWithDownloads } from './support/app.mjs';

const folder = mkdtempSync(join(tmpdir(), 'tallyhour-backups-'));
after(() => rmSync(folder, { recursive: true, force: true }));

// The backup folder was chosen in an earlier session: the folder dialog is the desktop's own, so the
// choice is put where the program keeps it. Choosing through the dialog is covered by the shell tests.
const { app, downloads, downloaded } = await launchWithDownloads({
  prepareHome: (home) => {
    const data = join(home, 'tallyhour');
    mkdirSync(data, { recursive: true });
    execFileSync('sqlite3', [
      join(data, 'settings.sqlite3'),
      `CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);
       INSERT INTO settings VALUES ('tallyhour.backupFolder', '${folder}');`,
    ]);
  },
});

async function historyEntries() {
  return app.eventually(
    () => app.texts('[data-testid="backup-history-entry"]'),
    (entries) => entries.length > 0,
    'the history lists backups',
  );
}

test('"Back up now" stores a backup that the history lists', async () => {
  await app.useLanguage('en');
  await app.submitNewProject('Website');
  await app.expectProjects(['Website']);

  await app.click('backup-history-button');
  assert.equal(await (await app.byTestId('backup-history-folder')).getText(), folder);
  await app.byTestId('backup-history-empty');
  await app.click('backup-history-back-up-now');
  await app.notice('success', 'Backup stored in the backup folder.');
  const entries = await historyEntries();
  assert.equal(entries.length, 1);
  assert.match(entries[0], /Unencrypted/);
  await app.audit('the backup history');
  await app.screenshot('backup-history');
});

test('"Load" with "Restore everything" brings back a deleted project after a safety backup', async () => {
  await app.click('backup-history-close');
  await app.absent('[data-testid="backup-history"]');
  await app.projectAction('Website', 'delete');
  await app.answerDialog(true);
  await app.submitNewProject('Made later');
  await app.expectProjects(['Made later']);

  await app.click('backup-history-button');
  await historyEntries();
  await app.click('backup-history-load');
  const { title, message } = await app.dialog();
  assert.equal(title, 'Restore backup');
  assert.match(message, /A safety backup of the current state is stored in the backup folder automatically first\.$/);
  await app.audit('the restore choice');
  await app.click('confirm-ok');
  await app.notice('success', 'Backup restored successfully.');
  await app.absent('[data-testid="backup-history"]');
  await app.expectProjects(['Website']);

  await app.click('backup-history-button');
  const entries = await app.eventually(
    () => app.texts('[data-testid="backup-history-entry"]'),
    (listed) => listed.length === 2,
    'the safety backup beside the backup',
  );
  assert.match(entries[0], /Safety backup/);
  await app.click('backup-history-close');
});

test('a downloaded backup starts a fresh data folder from the wizard', async () => {
  await app.click('settings-button');
  await app.click('settings-nav-backup');
  await app.audit('Settings › Backup');
  await app.click('backup-download');
  await app.notice('success', 'Backup downloaded.');
  const [file] = await app.eventually(
    () => downloaded('.plain.json'),
    (names) => names.length === 1,
    'the backup lands in the download folder',
  );
  assert.equal(statSync(join(downloads, file)).mode & 0o777, 0o600, 'a backup is for its owner only');
  await app.click('settings-close');

  const fresh = await App.start({ onboarding: 'keep' });
  try {
    await fresh.byTestId('onboarding-wizard');
    await fresh.audit('the wizard with its way back in');
    await (await fresh.element('[data-testid="onboarding-backup-file"]')).sendKeys(join(downloads, file));
    await fresh.dialog();
    await fresh.click('confirm-ok');
    await fresh.notice('success', 'Backup restored successfully.');
    await fresh.absent('[data-testid="onboarding-wizard"]');
    await fresh.expectProjects(['Website']);
  } finally {
    await fresh.stop();
  }
});
