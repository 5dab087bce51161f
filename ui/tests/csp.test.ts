// @vitest-environment node
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { build } from 'vite';
import { bootTexts } from '../build/boot-inline';

const root = resolve(__dirname, '..');
let outDir = '';
let html = '';

// Builds the real document once, with the real plugin chain, so the check covers what ships.
beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'tallyhour-ui-'));
  await build({ root, configFile: resolve(root, 'vite.config.ts'), logLevel: 'silent', build: { outDir, emptyOutDir: true } });
  html = readFileSync(join(outDir, 'index.html'), 'utf8');
}, 60_000);

afterAll(() => rmSync(outDir, { recursive: true, force: true }));

function policy(): string {
  const match = /<meta\s+http-equiv="Content-Security-Policy"\s+content="([^"]+)"/.exec(html);
  if (!match) throw new Error('no policy meta element');
  return match[1]!;
}

/** Inline scripts read without the plugin's helper: every script element that has no attributes. */
function inlineScripts(): string[] {
  return html
    .split('<script>')
    .slice(1)
    .map((part) => part.slice(0, part.indexOf('</script>')));
}

describe('content security policy of the built document', () => {
  it('lists exactly the hashes of the two inline scripts', () => {
    const scripts = inlineScripts();
    expect(scripts).toHaveLength(2);
    const hashes = scripts.map((body) => `'sha256-${createHash('sha256').update(body, 'utf8').digest('base64')}'`);
    expect(policy()).toBe(
      `default-src 'self'; script-src 'self' ${hashes.join(' ')}; style-src 'self' 'unsafe-inline'; ` +
        `img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; ` +
        `worker-src 'self'; manifest-src 'self'; base-uri 'self'; form-action 'self'; object-src 'none'`,
    );
  });

  it('loads everything else from the package itself, with root-absolute paths', () => {
    const external = [...html.matchAll(/\b(?:src|href)="([^"]+)"/g)].map((match) => match[1]!);
    expect(external.length).toBeGreaterThan(0);
    for (const url of external) expect(url).toMatch(/^\/assets\//);
  });

  it('carries the boot texts of every language in the boot script', () => {
    const [boot] = inlineScripts();
    const { boot: texts } = bootTexts(resolve(root, '../assets/i18n'));
    expect(Object.keys(texts)).toEqual(['de', 'en', 'fr', 'es', 'it', 'nl']);
    for (const lines of Object.values(texts)) {
      expect(lines).toHaveLength(3);
      for (const line of lines) expect(boot).toContain(JSON.stringify(line).slice(1, -1));
    }
  });
});
