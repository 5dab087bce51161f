// A huge paste into any field: the program keeps answering, and the views stay accessible.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { launch } from './support/app.mjs';

const app = await launch();

// Digits: the hardest text for the fields that read numbers (durations, rates, invoice numbers),
// and as long as a whole page of text pasted by mistake.
const pasted = '1234567890'.repeat(4_000);

// The text fields a user types into, inside `scope`, that are shown and open for input. Number
// fields are left out: the engine itself keeps no number a double cannot hold.
const textFields = `input:not([type]), input[type="text"], input[type="search"], input[type="email"],
  input[type="url"], input[type="tel"], input[type="password"], textarea`;

/** Every text field shown in `scope` (a CSS selector), as elements the driver can type into. */
async function fieldsIn(scope) {
  return app.driver.executeScript(
    `return [...document.querySelectorAll(arguments[0])]
       .flatMap((scope) => (scope.matches(arguments[1]) ? [scope] : [...scope.querySelectorAll(arguments[1])]))
       .filter((field) => !field.disabled && !field.readOnly && field.getClientRects().length > 0);`,
    scope,
    textFields,
  );
}

/** Puts the text on the desktop's clipboard the way a user does: selected in a field and copied. */
async function copyToClipboard(text) {
  await app.driver.executeScript(
    `const source = document.createElement('textarea');
     source.id = 'e2e-clipboard-source';
     source.value = arguments[0];
     document.body.append(source);
     source.focus();
     source.select();`,
    text,
  );
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys('c').keyUp(Key.CONTROL).perform();
  await app.driver.executeScript(`document.getElementById('e2e-clipboard-source').remove();`);
}

/**
 * Answers a bridge query and a look at the page within the time a user waits; a program that crashed
 * or hangs on its UI thread never answers.
 */
async function stillAnswers(after) {
  const answer = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const late = setTimeout(() => done('no answer'), 5_000);
     window.__TALLYHOUR__.invoke('query.timerPanel', {}).then(
       () => { clearTimeout(late); done('answered'); },
       (error) => { clearTimeout(late); done('refused: ' + JSON.stringify(error)); });`,
  );
  assert.equal(answer, 'answered', `the program should answer after ${after}`);
}

/**
 * Pastes into every text field in `scope` with Ctrl+V, one after the other, checking each time;
 * returns the names of the fields pasted into.
 */
async function pasteIntoEvery(scope, what) {
  const names = [];
  for (const field of await fieldsIn(scope)) {
    const name = (await field.getAttribute('data-testid')) ?? (await field.getAttribute('id')) ?? 'a field';
    // A field can vanish after a paste into the one before it (a search that opens its results).
    if (!(await app.driver.executeScript('return arguments[0].isConnected;', field))) continue;
    await field.click();
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys('a').sendKeys('v').keyUp(Key.CONTROL).perform();
    const { value, limit } = await app.driver.executeScript(
      'return { value: arguments[0].value, limit: arguments[0].maxLength };',
      field,
    );
    // What the field holds is the start of the pasted text: the paste replaced the old value.
    assert.ok(value.length > 0 && pasted.startsWith(value), `the paste should reach ${name} in ${what}`);
    assert.ok(value.length <= (limit > 0 ? limit : pasted.length), `${name} keeps at most its limit`);
    await stillAnswers(`a paste into ${name} in ${what}`);
    names.push(name);
  }
  return names;
}

test('pasting 40,000 characters into every field of the main view, the entry form and the settings', async () => {
  await app.useLanguage('en');
  await app.submitNewProject('Paste');
  await app.notice('success', 'Project created.');
  await app.click('project-card-close');
  await app.dismissNotice();
  await copyToClipboard(pasted);

  const main = await pasteIntoEvery('.app-shell', 'the main view');
  for (const name of ['new-project-input', 'timer-note', 'entry-add-duration', 'entry-add-note'])
    assert.ok(main.includes(name), `${name} should be among the fields of the main view: ${main}`);
  await app.byTestId('entry-add');
  await app.audit('the main view after the pastes');

  await app.click('settings-button');
  await app.byTestId('settings-nav-general');
  const sections = await app.driver.executeScript(
    `return [...document.querySelectorAll('[data-testid^="settings-nav-"]')].map((item) => item.dataset.testid.slice('settings-nav-'.length));`,
  );
  const settings = [];
  for (const section of sections) {
    await app.click(`settings-nav-${section}`);
    await app.byTestId(`settings-panel-${section}`);
    settings.push(...(await pasteIntoEvery(`[data-testid="settings-panel-${section}"]`, `the settings section "${section}"`)));
    await app.audit(`the settings section "${section}" after the pastes`);
  }
  assert.ok(settings.length > 0, 'the settings should show text fields');
  assert.deepEqual(await pasteIntoEvery('#settings-search', 'the settings search'), ['settings-search']);
  await stillAnswers('all the pastes');
});
