// Settings › Plugins: the section explains itself, lists the plugins this build registers with their
// switches as stored, and reports that nothing went wrong.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { catalogue, launch, withApp } from './support/app.mjs';

const app = await launch({});
await app.useLanguage('en');

test('Settings › Plugins lists the available plugins and the diagnostics', async () => {
  await app.click('settings-button');
  await app.click('settings-nav-plugins');
  const section = await app.byTestId('plugin-settings');
  const text = await section.getText();
  assert.match(text, /Turn on the extensions you need for your work\./);
  assert.match(text, /Notes/);
  assert.match(text, /Free-form notes next to your time tracking/);
  // Notes is off until the user turns it on.
  assert.equal(await (await app.element('[data-testid="plugin-switch-tallyhour.notes"]')).isSelected(), false);
  assert.equal(await (await app.byTestId('plugin-diagnostics-empty')).getText(), 'No plugin diagnostics.');
  await app.audit('Settings › Plugins');
  await app.screenshot('settings-plugins');
});

test('the search finds the Plugins section by a keyword', async () => {
  await app.type('settings-search', 'extensions');
  await app.eventually(
    () => app.texts('[data-testid="settings-search-hit"]'),
    (hits) => hits.includes('Plugins'),
    'the search should offer the Plugins section',
  );
});

test('the plugin actions fold into one menu, and a floating menu offers every action while the header is scrolled away', async () => {
  const openNotes = 'tallyhour.notes:open-notes';
  await app.click('settings-close');
  await app.absent('[data-testid="settings-dialog"]');
  await app.submitNewProject('Website');
  await app.query('core.switchPlugin', { pluginId: 'tallyhour.notes', enabled: true });
  await app.byTestId(`plugin-action-${openNotes}`);

  // Folded, the actions are one menu (the choice is a setting).
  await app.click('header-actions-collapse');
  await app.absent(`[data-testid="plugin-action-${openNotes}"]`);
  await app.click('plugin-actions-menu');
  await app.byTestId('plugin-actions-menu-list');
  await app.audit('the folded plugin actions with their menu open');
  // The menu opens on its first item; Enter chooses it.
  await app.driver.switchTo().activeElement().sendKeys(Key.ENTER);
  await app.byTestId('plugin-panel-dialog');
  await app.click('plugin-panel-close');
  await app.absent('[data-testid="plugin-panel-dialog"]');
  await app.click('header-actions-collapse');
  await app.byTestId(`plugin-action-${openNotes}`);

  // A long list scrolls the header out of view.
  const project = (await app.query('query.mainView')).selectedProjectId;
  for (let day = 0; day < 40; day++)
    await app.query('core.addEntry', { projectId: project, startTime: Date.UTC(2026, 0, 1 + day, 8), durationMs: 3_600_000, note: `Day ${day}` });
  await app.absent('[data-testid="floating-menu"]');
  await app.driver.executeScript('window.scrollTo(0, document.documentElement.scrollHeight);');
  await app.click('floating-menu-button');
  await app.byTestId(`floating-menu-button-${openNotes}`);
  await app.audit('the floating menu');
  await app.click(`floating-menu-button-${openNotes}`);
  await app.byTestId('plugin-panel-dialog');
  await app.click('plugin-panel-close');
  await app.driver.executeScript('window.scrollTo(0, 0);');
  await app.absent('[data-testid="floating-menu"]');
});

test('a link given at launch leaves the address at once and is handled once the wizard is done', async () => {
  await withApp({ args: ['#team-join=eyJ2IjoxfQ'], onboarding: 'keep' }, 'launch-link', async (linked) => {
    assert.equal(await linked.driver.executeScript('return window.location.hash;'), '');
    await linked.byTestId('onboarding-wizard');
    await linked.click('onboarding-skip');
    const language = await linked.driver.executeScript('return document.documentElement.lang;');
    // No plugin of this build declares the key.
    await linked.notice('error', catalogue(language).plugins.links.unknown);
  });
});
