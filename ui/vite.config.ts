/// <reference types="vitest/config" />
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';
import { bootInline } from './build/boot-inline.ts';

const here = fileURLToPath(new URL('.', import.meta.url));
const i18nDir = resolve(here, '../assets/i18n');

// The icon package lists four font formats per weight; WebKit only needs woff2, and the others
// would put megabytes into the embedded asset table.
function woff2Only(): Plugin {
  return {
    name: 'tallyhour-woff2-only',
    enforce: 'pre',
    transform(code, id) {
      if (!/@phosphor-icons[\\/]web[\\/].*\.css$/.test(id)) return null;
      return code.replace(/url\("([^"]+)\.woff2"\) format\("woff2"\),[^;]*;/g, 'url("$1.woff2") format("woff2");');
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [woff2Only(), bootInline({ i18nDir, bootDir: resolve(here, 'boot') })],
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    // Fonts and images stay files; small ones may become data: URLs, which the policy allows.
    assetsInlineLimit: 4096,
    target: 'safari16',
  },
  server: { fs: { allow: [here, i18nDir] } },
  test: {
    environment: 'happy-dom',
    include: ['tests/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/setup.ts'],
  },
});
