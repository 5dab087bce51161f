// The first theme: the desktop's preference until the user chooses one, which then always wins.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { withApp } from './support/app.mjs';
import { portalBus } from './support/portal.mjs';

/** A fresh home whose GTK settings prefer the dark theme or not. */
function homeWithGtk(prefersDark) {
  const home = mkdtempSync(join(tmpdir(), 'tallyhour-e2e-theme-'));
  mkdirSync(join(home, 'config', 'gtk-3.0'), { recursive: true });
  writeFileSync(
    join(home, 'config', 'gtk-3.0', 'settings.ini'),
    `[Settings]\ngtk-application-prefer-dark-theme=${prefersDark}\n`,
  );
  return home;
}

const paintedTheme = (app) => app.driver.executeScript('return document.documentElement.dataset.theme');
// No session bus: a settings portal of the machine running the tests must not decide instead.
const noBus = { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent' };

test('a dark desktop gives a dark first start; the light theme chosen in Settings wins after a restart', async () => {
  const home = homeWithGtk(true);
  try {
    await withApp({ home, env: noBus }, 'theme-follows-desktop', async (app) => {
      assert.equal(await paintedTheme(app), 'dark');
      await app.audit('the main view in the dark theme');
      await app.click('settings-button');
      await app.click('settings-nav-general');
      await app.audit('the settings dialog in the dark theme');
      assert.equal(await (await app.element('[data-testid="settings-dark-mode"]')).isSelected(), true);
      // The checkbox itself is drawn as the switch beside it; a user clicks the label.
      await (await app.waitFor('label[for="settings-dark-mode"]')).click();
      await app.eventually(() => paintedTheme(app), (theme) => theme === 'light', 'the light theme should apply at once');
    });

    await withApp({ home, env: noBus }, 'theme-choice-wins', async (app) => {
      assert.equal(await paintedTheme(app), 'light');
    });
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test("the settings portal's dark preference wins over GTK's light setting", async () => {
  const home = homeWithGtk(false);
  const bus = await portalBus(1);
  try {
    await withApp({ home, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } }, 'theme-follows-portal', async (app) => {
      assert.equal(await paintedTheme(app), 'dark');
    });
  } finally {
    bus.stop();
    rmSync(home, { recursive: true, force: true });
  }
});
