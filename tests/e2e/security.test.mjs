// The app lock and data encryption: a password set in Settings › Security, "Lock now", the lock screen,
// "Encrypt data", and what is left readable in the workspace database afterwards.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { withApp } from './support/app.mjs';

const home = mkdtempSync(join(tmpdir(), 'tallyhour-e2e-security-'));
after(() => rmSync(home, { recursive: true, force: true }));

const password = 'harbour-lights-42';
// Unusual enough that no other text in the database could contain it by chance.
const projectName = 'Zephyrine Lighthouse Refit';

/** The workspace database and its write-ahead log, where present, as the app left them in its data folder. */
function databaseFiles() {
  const database = join(home, 'tallyhour', 'tallyhour.sqlite3');
  return [database, `${database}-wal`].filter((file) => existsSync(file));
}

/**
 * The database files holding the project's name as plain UTF-8. SQLite splits a long record over
 * pages, so the whole name may be cut at a page boundary; a cut can hit only one of the name's two
 * long words, so looking for either finds every plain copy.
 */
function filesHoldingTheName() {
  const words = ['Zephyrine', 'Lighthouse'].map((word) => Buffer.from(word, 'utf8'));
  return databaseFiles().filter((file) => {
    const bytes = readFileSync(file);
    return words.some((word) => bytes.includes(word));
  });
}

async function openSecurity(app) {
  await app.click('settings-button');
  await app.click('settings-nav-security');
  await app.byTestId('security-section');
}

async function expectStatus(app, text) {
  await app.eventually(
    async () => (await app.byTestId('security-status')).getText(),
    (seen) => seen === text,
    `the security status should read "${text}"`,
  );
}

async function unlock(app, typed) {
  await app.type('lock-password', typed);
  await app.click('lock-unlock');
}

/** A wrong password keeps the lock screen with "Wrong password." and an empty field; the right one opens the main view. */
async function unlockAfterOneMistake(app) {
  assert.equal(await (await app.waitFor('#lock-title')).getText(), 'Locked');
  await unlock(app, 'not-the-password');
  const problem = await app.byTestId('lock-problem');
  assert.equal(await problem.getText(), 'Wrong password.');
  assert.equal(await (await app.byTestId('lock-password')).getAttribute('value'), '');
  assert.equal((await app.driver.findElements({ css: '[data-testid="projects-panel"]' })).length, 0);

  await unlock(app, password);
  await app.byTestId('projects-panel');
  await app.absent('[data-testid="lock-screen"]');
}

test('a password locks the app; "Encrypt data" leaves no project name readable on disk, and a restart asks first', async () => {
  await withApp({ home }, 'security-set-and-encrypt', async (app) => {
    await app.useLanguage('en');
    await app.submitNewProject(projectName);
    await app.notice('success', 'Project created.');
    await app.dismissNotice();
    // Unencrypted, the name is on disk as written: proves the search below would find it.
    await app.eventually(
      () => filesHoldingTheName(),
      (files) => files.length > 0,
      'the new project should reach the workspace database',
    );

    await openSecurity(app);
    await expectStatus(app, 'No app password set.');
    await app.audit('the security section without a password');
    await app.type('security-next', password);
    await app.type('security-repeat', password);
    // The core judges the fields as they are typed; the button follows its verdict.
    await app.eventually(async () => (await app.byTestId('security-submit')).isEnabled(), (enabled) => enabled, 'the password may be set');
    await app.click('security-submit');
    await app.notice(
      'success',
      'App password set. It applies from the next start. To encrypt, enter it once more in the “Current password” field.',
    );
    await app.dismissNotice();
    await expectStatus(app, 'Password protection is on.');

    await app.click('security-lock-now');
    await app.byTestId('lock-screen');
    await app.absent('[data-testid="projects-panel"]');
    // The reload brings the boot splash back; it fades out over the lock screen.
    await app.absent('#boot-splash');
    await app.screenshot('lock-screen');
    await app.audit('the lock screen');
    await unlockAfterOneMistake(app);
    await app.expectProjects([projectName]);

    await openSecurity(app);
    await app.type('security-current', password);
    await app.eventually(async () => (await app.element('[data-testid="security-encrypt"]')).isEnabled(), (enabled) => enabled, 'the switch may be used');
    // The checkbox itself is drawn as the switch beside it; a user clicks the label.
    await (await app.waitFor('label[for="security-encrypt"]')).click();
    assert.deepEqual(await app.dialog(), {
      title: 'Encrypt data?',
      message:
        'Without your password nobody can reach the data, including you. There is no recovery: if you forget the password, all data is lost. Create a backup first and keep it safe (it is still unencrypted). Backups you download afterwards are encrypted with your password by default.',
    });
    await app.audit('the encryption confirmation');
    await app.answerDialog(true);
    await app.notice('success', 'Data is now encrypted.');
    assert.equal(await (await app.element('[data-testid="security-encrypt"]')).isSelected(), true);
    assert.deepEqual(filesHoldingTheName(), []);
    await app.click('settings-close');
    await app.absent('[data-testid="settings-dialog"]');
  });

  assert.deepEqual(filesHoldingTheName(), [], 'the stopped app left the project name readable');
  // Sealed records are there instead of the plain ones.
  assert.ok(databaseFiles().some((file) => readFileSync(file).includes(Buffer.from('aes-256-gcm'))));

  await withApp({ home, locked: true }, 'security-restart', async (app) => {
    await unlockAfterOneMistake(app);
    await app.expectProjects([projectName]);
    const view = await app.query('query.mainView');
    assert.deepEqual(
      view.projects.map((entry) => entry.project.name),
      [projectName],
    );
    await openSecurity(app);
    await expectStatus(app, 'Password protection is on.');
    assert.equal(await (await app.element('[data-testid="security-encrypt"]')).isSelected(), true);
    assert.deepEqual(filesHoldingTheName(), []);
  });
});
