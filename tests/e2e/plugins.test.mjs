// Settings › Plugins: the section explains itself, lists the plugins this build registers with their
// switches as stored, and reports that nothing went wrong.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { launch } from './support/app.mjs';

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
