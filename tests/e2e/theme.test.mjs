// The first theme: the desktop's preference until the user chooses one, which then always wins.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { withApp } from './support/app.mjs';

const home = mkdtempSync(join(tmpdir(), 'tallyhour-e2e-theme-'));
after(() => rmSync(home, { recursive: true, force: true }));

// A desktop that prefers dark through GTK's own setting. No session bus: a settings portal of the
// machine running the tests must not decide instead.
mkdirSync(join(home, 'config', 'gtk-3.0'), { recursive: true });
writeFileSync(join(home, 'config', 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-application-prefer-dark-theme=true\n');
const options = { home, env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent' } };

const paintedTheme = (app) => app.driver.executeScript('return document.documentElement.dataset.theme');

test('a dark desktop gives a dark first start; the light theme chosen in Settings wins after a restart', async () => {
  await withApp(options, 'theme-follows-desktop', async (app) => {
    assert.equal(await paintedTheme(app), 'dark');
    await app.click('settings-button');
    await app.click('settings-nav-general');
    assert.equal(await (await app.element('[data-testid="settings-dark-mode"]')).isSelected(), true);
    // The checkbox itself is drawn as the switch beside it; a user clicks the label.
    await (await app.waitFor('label[for="settings-dark-mode"]')).click();
    await app.eventually(() => paintedTheme(app), (theme) => theme === 'light', 'the light theme should apply at once');
  });

  await withApp(options, 'theme-choice-wins', async (app) => {
    assert.equal(await paintedTheme(app), 'light');
  });
});
