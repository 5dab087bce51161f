// Puts the boot script and the watchdog inline into index.html, with their texts in every language,
// and writes the SHA-256 hashes of exactly those two scripts into the content security policy.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Plugin } from 'vite';

const languages = ['de', 'en', 'fr', 'es', 'it', 'nl'] as const;

interface CardWords {
  title: string;
  body: string;
}

interface WatchdogWords {
  reload: string;
  offline: CardWords;
  files: CardWords;
  crash: CardWords;
  timeout: CardWords;
}

export interface BootTexts {
  boot: Record<string, string[]>;
  watchdog: Record<string, WatchdogWords>;
}

function catalogue(i18nDir: string, language: string): Record<string, unknown> {
  return JSON.parse(readFileSync(resolve(i18nDir, `${language}.json`), 'utf8')) as Record<string, unknown>;
}

function text(tree: Record<string, unknown>, key: string): string {
  let node: unknown = tree;
  for (const part of key.split('.')) node = (node as Record<string, unknown> | undefined)?.[part];
  if (typeof node !== 'string') throw new Error(`missing text ${key}`);
  return node;
}

export function bootTexts(i18nDir: string): BootTexts {
  const boot: Record<string, string[]> = {};
  const watchdog: Record<string, WatchdogWords> = {};
  for (const language of languages) {
    const tree = catalogue(i18nDir, language);
    boot[language] = ['app', 'wait', 'slow'].map((key) => text(tree, `boot.loading.${key}`));
    const card = (kind: string): CardWords => ({
      title: text(tree, `boot.watchdog.${kind}.title`),
      body: text(tree, `boot.watchdog.${kind}.body`),
    });
    watchdog[language] = {
      reload: text(tree, 'boot.watchdog.reload'),
      offline: card('offline'),
      files: card('files'),
      crash: card('crash'),
      timeout: card('timeout'),
    };
  }
  return { boot, watchdog };
}

/** JSON that is safe inside a script element: no "</script>" can end it early. */
function scriptJson(value: unknown): string {
  return JSON.stringify(value).replace(/</g, '\\u003c');
}

function sha256(body: string): string {
  return `'sha256-${createHash('sha256').update(body, 'utf8').digest('base64')}'`;
}

export function bootInline(options: { i18nDir: string; bootDir: string }): Plugin {
  const inline = (html: string): string => {
    const texts = bootTexts(options.i18nDir);
    const scripts = {
      boot: readFileSync(resolve(options.bootDir, 'boot.js'), 'utf8').replace('__BOOT_TEXTS__', scriptJson(texts.boot)),
      watchdog: readFileSync(resolve(options.bootDir, 'watchdog.js'), 'utf8').replace(
        '__WATCHDOG_TEXTS__',
        scriptJson(texts.watchdog),
      ),
    };
    let result = html;
    for (const [name, body] of Object.entries(scripts)) {
      const marker = `<!--inline:${name}-->`;
      if (!result.includes(marker)) throw new Error(`index.html has no ${marker}`);
      result = result.replace(marker, () => `<script>${body}</script>`);
    }
    if (!result.includes('__CSP_SCRIPT_HASHES__')) throw new Error('index.html has no __CSP_SCRIPT_HASHES__');
    return result.replace('__CSP_SCRIPT_HASHES__', () => Object.values(scripts).map(sha256).join(' '));
  };
  return {
    name: 'tallyhour-boot-inline',
    transformIndexHtml: { order: 'post', handler: inline },
  };
}
