// A switch of the language reaches every view that shows: after it no text, placeholder, label or
// option of another language is left on the screen, whichever views were open during the switch.
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { catalogue, withApp } from './support/app.mjs';

const languages = ['de', 'en', 'fr', 'es', 'it', 'nl'];
const hour = 3_600_000;

function leaves(node, out = []) {
  for (const value of Object.values(node)) {
    if (typeof value === 'string') out.push(value);
    else leaves(value, out);
  }
  return out;
}

const escaped = (text) => text.replace(/[.*+?^$(){}|[\]\\]/g, '\\$&');
// A placeholder of the catalogue ({name}) or of a mail template ({{name}}).
const placeholder = /\{\{[^{}]+\}\}|\{[^{}]+\}/;

/**
 * The month and weekday names the page formats itself: in the conventions of en-US for English and
 * of de-DE for every other language, so German names ("Mai") belong to a French window too.
 */
function calendarNames(language) {
  const locale = language === 'en' ? 'en-US' : 'de-DE';
  const names = [];
  for (let month = 0; month < 12; month++)
    for (const style of ['long', 'short'])
      names.push(new Intl.DateTimeFormat(locale, { month: style, timeZone: 'UTC' }).format(Date.UTC(2026, month, 15)));
  for (let day = 0; day < 7; day++)
    for (const style of ['long', 'short'])
      names.push(new Intl.DateTimeFormat(locale, { weekday: style, timeZone: 'UTC' }).format(Date.UTC(2026, 0, 5 + day)));
  return names;
}

/**
 * How to recognise the texts of every other language that `language` itself does not use: a text
 * as it stands, a text with placeholders as a pattern in which each placeholder stands for anything.
 * Patterns with hardly any words of their own ("{date}, {start}–{end}") would match anything.
 */
function foreignTexts(language) {
  const own = new Set([...leaves(catalogue(language)), ...calendarNames(language)]);
  const found = [];
  for (const other of languages.filter((candidate) => candidate !== language)) {
    for (const text of leaves(catalogue(other))) {
      if (own.has(text)) continue;
      const words = text.replace(new RegExp(placeholder.source, 'g'), '');
      if (words === text) found.push({ other, text, matches: (seen) => seen === text });
      else if (words.replace(/[\s\p{P}]/gu, '').length >= 3) {
        const pattern = new RegExp(`^${text.split(placeholder).map(escaped).join('.+')}$`, 'su');
        found.push({ other, text, matches: (seen) => pattern.test(seen) });
      }
    }
  }
  return found;
}

/** Every text the window shows now: text, placeholders, accessible labels, titles and options. */
function shownTexts(app) {
  return app.driver.executeScript(`
    const shown = (element) => element && element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
    const texts = new Set([document.title]);
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const parent = node.parentElement;
      if (!parent || ['SCRIPT', 'STYLE', 'OPTION'].includes(parent.tagName)) continue;
      if (shown(parent)) texts.add(node.textContent);
    }
    for (const element of document.body.querySelectorAll('*')) {
      if (element.tagName === 'OPTION') {
        if (shown(element.closest('select'))) texts.add(element.textContent);
        continue;
      }
      if (!shown(element)) continue;
      for (const name of ['placeholder', 'aria-label', 'aria-description', 'title', 'alt'])
        if (element.hasAttribute(name)) texts.add(element.getAttribute(name));
      if (element.tagName === 'INPUT' && ['button', 'submit'].includes(element.type)) texts.add(element.value);
    }
    return [...texts].map((text) => text.trim()).filter((text) => text !== '');`);
}

/** Waits until the window shows nothing of another language than `language` (the views ask anew). */
async function expectOnly(app, language, where) {
  const foreign = foreignTexts(language);
  await app.eventually(
    async () =>
      (await shownTexts(app)).flatMap((seen) => {
        const text = foreign.find((candidate) => candidate.matches(seen));
        return text ? [`${JSON.stringify(seen)} (${text.other}: ${text.text})`] : [];
      }),
    (left) => left.length === 0,
    `${where} should show only ${language}`,
  );
}

async function choose(app, id, value) {
  const select = await app.byTestId(id);
  await (await select.findElement(By.css(`option[value="${value}"]`))).click();
}

test('every view that shows follows a switch of the language', async () => {
  await withApp({ onboarding: 'keep' }, 'language-switch', async (app) => {
    // The wizard opens in German over the main view of an empty workspace.
    await app.byTestId('onboarding-wizard');
    await expectOnly(app, 'de', 'the first start');
    await app.click('onboarding-language-en');
    await expectOnly(app, 'en', 'the wizard and the main view after choosing English in the wizard');
    for (const step of [2, 3, 4]) {
      await app.click('onboarding-next');
      await expectOnly(app, 'en', `step ${step} of the wizard`);
    }
    await app.click('onboarding-skip');
    await app.absent('[data-testid="onboarding-wizard"]');
    await app.dismissNotice();

    await app.submitNewProject('Zephyr');
    await app.notice('success', 'Project created.');
    await app.click('project-card-close');
    await app.dismissNotice();
    const { projectId } = await app.query('query.evaluationPanel');
    await app.query('core.addActivity', { projectId, name: 'Zeta', billable: true, hourlyRate: 80 });
    await app.query('core.addEntry', { projectId, startTime: Date.now() - 2 * hour, durationMs: hour, note: 'Qx' });
    await app.eventually(() => app.texts('[data-testid="entry-row"]'), (rows) => rows.length === 1, 'the entry shows');
    await expectOnly(app, 'en', 'the main view with a project');

    // Switched inside the settings, which stay open over the main view.
    await app.click('settings-button');
    await app.click('settings-nav-general');
    await choose(app, 'settings-language', 'fr');
    await expectOnly(app, 'fr', 'the settings and the main view after switching in the settings');
    const sections = await app.driver.executeScript(
      `return [...document.querySelectorAll('[data-testid^="settings-nav-"]')].map((item) => item.dataset.testid);`,
    );
    for (const section of sections) {
      await app.click(section);
      await expectOnly(app, 'fr', `the settings section ${section}`);
    }
    await app.click('settings-close');
    await app.absent('[data-testid="settings-dialog"]');
    await expectOnly(app, 'fr', 'the main view in French');

    await app.click('timesheet-button');
    await app.byTestId('timesheet-dialog');
    await expectOnly(app, 'fr', 'the timesheet');
    await app.click('timesheet-close');
    await app.absent('[data-testid="timesheet-dialog"]');

    await app.click('calendar-button');
    await app.byTestId('calendar-dialog');
    for (const view of ['week', 'day', 'year']) {
      await app.click(`calendar-view-${view}`);
      // The year is checked once it shows, not while the day view before it still does.
      if (view === 'year') await app.waitFor('[data-testid="calendar-year-day"]');
      await expectOnly(app, 'fr', `the calendar's ${view} view`);
    }
    await app.click('calendar-close');
    await app.absent('[data-testid="calendar-dialog"]');

    await app.useLanguage('de');
    await expectOnly(app, 'de', 'the main view back in German');
  });
});
