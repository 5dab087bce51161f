import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bootInline } from '../build/boot-inline';

const root = resolve(__dirname, '..');

/** The two inline scripts exactly as the build ships them. */
function shippedScripts(): string[] {
  const plugin = bootInline({ i18nDir: resolve(root, '../assets/i18n'), bootDir: resolve(root, 'boot') });
  const hook = plugin.transformIndexHtml as { handler: (html: string) => string };
  const html = hook.handler(readFileSync(resolve(root, 'index.html'), 'utf8'));
  return html.split('<script>').slice(1).map((part) => part.slice(0, part.indexOf('</script>')));
}

const scripts = shippedScripts();
const text = (id: string) => document.getElementById(id)?.textContent ?? '';
const cardShown = () => !(document.getElementById('boot-card') as HTMLElement).hidden;

function bootPage(boot?: { theme: string; language: string }) {
  document.documentElement.className = '';
  document.body.innerHTML = `
    <div id="boot-splash"><div id="boot-spinner"></div><div id="boot-text"></div>
      <div id="boot-card" hidden><h1 id="boot-card-title"></h1><p id="boot-card-body"></p>
      <small id="boot-card-detail"></small><button id="boot-card-reload"></button></div></div>`;
  (window as unknown as { __TALLYHOUR__?: unknown }).__TALLYHOUR__ = boot ? { boot } : undefined;
  delete window.__TALLYHOUR_BOOT__;
  for (const script of scripts) new Function(script)();
}

describe('boot page', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    window.__TALLYHOUR_BOOT__?.ready?.();
    vi.runOnlyPendingTimers();
    vi.useRealTimers();
  });

  it.each([
    { boot: undefined, lang: 'de', theme: 'light', first: 'App wird geladen …', third: 'Deine Internetverbindung ist langsam …' },
    { boot: { theme: 'dark', language: 'en' }, lang: 'en', theme: 'dark', first: 'Loading the app …', third: 'Your internet connection is slow …' },
    { boot: { theme: 'neon', language: 'xx' }, lang: 'de', theme: 'light', first: 'App wird geladen …', third: 'Deine Internetverbindung ist langsam …' },
  ])('applies $lang/$theme and rotates the texts every four seconds', ({ boot, lang, theme, first, third }) => {
    bootPage(boot);
    expect(document.documentElement.lang).toBe(lang);
    expect(document.documentElement.dataset.theme).toBe(theme);
    expect(text('boot-text')).toBe(first);
    vi.advanceTimersByTime(8_000);
    expect(text('boot-text')).toBe(third);
    vi.advanceTimersByTime(4_000);
    expect(text('boot-text')).toBe(first);
  });

  it('explains a timeout after 30 seconds, and a later crash replaces it for good', () => {
    bootPage({ theme: 'light', language: 'en' });
    vi.advanceTimersByTime(29_999);
    expect(cardShown()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(text('boot-card-title')).toBe('Loading is taking unusually long');
    expect(document.documentElement.classList.contains('boot-failed')).toBe(false);

    window.dispatchEvent(new ErrorEvent('error', { error: new TypeError('x is not a function'), message: 'x is not a function' }));
    expect(text('boot-card-title')).toBe('The app could not be started');
    expect(text('boot-card-detail')).toBe('x is not a function');
    expect(document.documentElement.classList.contains('boot-failed')).toBe(true);

    window.dispatchEvent(new ErrorEvent('error', { error: new Error('Failed to fetch dynamically imported module'), message: '' }));
    expect(text('boot-card-title')).toBe('The app could not be started');
  });

  it.each([
    { name: 'a module that failed to load', reason: new TypeError('Importing a module script failed.'), title: 'The app could not be loaded' },
    { name: 'any other failure', reason: new RangeError('bad range'), title: 'The app could not be started' },
  ])('shows $name from an unhandled rejection', ({ reason, title }) => {
    bootPage({ theme: 'light', language: 'en' });
    const event = new Event('unhandledrejection') as Event & { reason: unknown };
    event.reason = reason;
    window.dispatchEvent(event);
    expect(text('boot-card-title')).toBe(title);
    expect(text('boot-card-reload')).toBe('Reload');
  });

  it('names the file of a script that failed to load', () => {
    bootPage({ theme: 'light', language: 'de' });
    const script = document.createElement('script');
    // A type the test DOM does not try to fetch; the watchdog only looks at the element and its src.
    script.type = 'text/x-not-loaded';
    script.src = '/assets/index-abc.js?v=1';
    document.body.appendChild(script);
    script.dispatchEvent(new Event('error'));
    expect(text('boot-card-title')).toBe('Die App konnte nicht geladen werden');
    expect(text('boot-card-detail')).toBe('index-abc.js');
  });

  it('stops watching once the app is ready and removes the splash 400 ms later', () => {
    bootPage({ theme: 'light', language: 'en' });
    window.__TALLYHOUR_BOOT__!.ready!();
    expect(document.documentElement.classList.contains('app-ready')).toBe(true);
    vi.advanceTimersByTime(399);
    expect(document.getElementById('boot-splash')).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(document.getElementById('boot-splash')).toBeNull();
    vi.advanceTimersByTime(60_000);
    window.dispatchEvent(new ErrorEvent('error', { error: new Error('late'), message: 'late' }));
    expect(document.getElementById('boot-card')).toBeNull();
  });
});
