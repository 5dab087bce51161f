// The installed program, as `make install` lays it out under a scratch root: it starts and shows
// the main view, its window is tied to the desktop entry and carries the icon, and it provides the
// screenshots the software-centre metadata names.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { launch } from '../support/app.mjs';

const root = process.env.TALLYHOUR_INSTALL_ROOT;
const share = join(root, 'usr', 'share');
const appId = 'de.tallyhour.desktop';

const app = await launch();

/** The X11 windows with their title and class, as `xwininfo -tree` lists them. */
function windows() {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  return [...tree.matchAll(/^\s*(0x[0-9a-f]+) "([^"]*)": \("([^"]*)" "([^"]*)"\)/gm)].map(([, id, title, instance, windowClass]) => ({
    id,
    title,
    instance,
    windowClass,
  }));
}

test('the installed program starts and shows the main view', async () => {
  await app.byTestId('projects-panel');
  // In English, as the metadata's untranslated texts, for the screenshots below.
  await app.useLanguage('en');
  for (const name of ['Website relaunch', 'Brand workshop']) {
    await app.submitNewProject(name);
    await app.notice('success', 'Project created.');
    await app.dismissNotice();
    await app.click('project-card-close');
    await app.absent('[data-testid="project-settings-card"]');
  }
  await app.expectProjects(['Website relaunch', 'Brand workshop']);
});

test('the window belongs to the desktop entry and shows the installed icon', async () => {
  const entry = readFileSync(join(share, 'applications', `${appId}.desktop`), 'utf8');
  const wmClass = entry.match(/^StartupWMClass=(.*)$/m)?.[1];
  assert.equal(wmClass, appId);
  // The program under test is the one the entry starts.
  assert.equal(join(root, 'usr', 'bin', entry.match(/^Exec=(\S+)/m)?.[1]), process.env.TALLYHOUR_BINARY);
  const main = windows().find((window) => window.title === 'Tallyhour');
  assert.ok(main, 'no window titled Tallyhour');
  assert.deepEqual([main.instance, main.windowClass], [appId, wmClass]);
  // GTK sets the window's icon only when the icon theme holds the installed icon.
  const icon = execFileSync('xprop', ['-id', main.id, '_NET_WM_ICON'], { encoding: 'utf8' });
  assert.match(icon, /Icon \(\d+ x \d+\)/, icon);
});

test('the screenshots the metadata names come from this run', async () => {
  const metainfo = readFileSync(join(share, 'metainfo', `${appId}.metainfo.xml`), 'utf8');
  const images = [...metainfo.matchAll(/<image>[^<]*\/([^/<]+)\.png<\/image>/g)].map(([, name]) => name);
  assert.deepEqual(images, ['main-view', 'settings']);
  await app.screenshot('appstream-main-view');
  await app.click('settings-button');
  await app.byTestId('settings-dialog');
  await app.screenshot('appstream-settings');
});
