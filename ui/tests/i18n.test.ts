import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { fill, flatten, language, lookup, t } from '../src/i18n/i18n';
import { budgetText, formatDuration, formatMoney, formatNumber } from '../src/format/format';
import { parseDecimal } from '../src/format/parse';
import type { BudgetStatus } from '../src/bridge/bridge';

describe('text lookup', () => {
  const catalogues = {
    de: { all: 'de all', deEn: 'de deEn', de: 'de only' },
    en: { all: 'en all', deEn: 'en deEn', en: 'en only' },
    fr: { all: 'fr all' },
  };
  it.each([
    { language: 'fr' as const, key: 'all', expected: 'fr all' },
    { language: 'fr' as const, key: 'deEn', expected: 'en deEn' },
    { language: 'fr' as const, key: 'de', expected: 'de only' },
    { language: 'fr' as const, key: 'missing', expected: undefined },
    { language: 'de' as const, key: 'en', expected: undefined },
    { language: 'de' as const, key: 'deEn', expected: 'de deEn' },
    { language: 'en' as const, key: 'de', expected: 'de only' },
    { language: 'nl' as const, key: 'all', expected: 'en all' },
  ])('$language/$key → $expected', ({ language, key, expected }) => {
    expect(lookup(catalogues, language, key)).toBe(expected);
  });

  it('gives the key itself when no language has it', () => {
    expect(t('nowhere.to.be.found')).toBe('nowhere.to.be.found');
  });

  it('fills known placeholders and leaves unknown ones visible', () => {
    expect(fill('{name} has {count} of {max}', { name: 'Web', count: 0 })).toBe('Web has 0 of {max}');
  });

  it('flattens nested catalogues to dotted keys', () => {
    expect(flatten({ a: { b: 'x', c: { d: 'y' } }, e: 'z' })).toEqual({ 'a.b': 'x', 'a.c.d': 'y', e: 'z' });
  });

  it('has an English text for every literal key the interface uses', () => {
    const english = flatten(JSON.parse(readFileSync(resolve(__dirname, '../../assets/i18n/en.json'), 'utf8')));
    const files: string[] = [];
    const walk = (dir: string) => {
      for (const name of readdirSync(dir)) {
        const path = join(dir, name);
        if (statSync(path).isDirectory()) walk(path);
        else if (/\.tsx?$/.test(name) && !name.endsWith('generated.ts')) files.push(path);
      }
    };
    walk(resolve(__dirname, '../src'));
    const used = new Set<string>();
    for (const file of files) {
      const source = readFileSync(file, 'utf8');
      for (const match of source.matchAll(/['`]((?:app|boot|common|projects|activities|settings|notices|budget|logo|errors|banners|startup|onboarding)\.[a-zA-Z0-9_.]+)['`]/g)) {
        used.add(match[1]!);
      }
    }
    // Command names such as `app.ready` look like keys but are not texts.
    const commands = Object.keys(JSON.parse(readFileSync(resolve(__dirname, '../../shell/bridge/commands.json'), 'utf8')).commands);
    for (const command of commands) used.delete(command);
    expect(used.size).toBeGreaterThan(50);
    // Keys built at run time, one per section or colour.
    for (const section of ['general', 'tracking', 'company', 'tax', 'invoicing', 'customers', 'activities']) {
      used.add(`settings.sections.${section}`).add(`settings.keywords.${section}`);
    }
    for (const color of ['red', 'orange', 'yellow', 'green', 'teal', 'blue', 'purple', 'pink']) used.add(`projects.colors.${color}`);
    expect([...used].filter((key) => !(key in english))).toEqual([]);
  });
});

describe('formatting', () => {
  it.each([
    { ms: 0, shown: '0' },
    { ms: 45 * 60_000, shown: '45' },
    { ms: 150 * 60_000, shown: '2:30' },
    { ms: 125 * 60_000, shown: '2:05' },
    { ms: 120 * 60_000, shown: '120' },
    { ms: 89_500, shown: '1' },
  ])('$ms ms as $shown', ({ ms, shown }) => {
    expect(formatDuration(ms)).toBe(shown);
  });

  it('formats in the language in force, each kind of value by its own rules', () => {
    const before = language.value;
    const shown = () => [formatMoney(1234.5, 'EUR'), formatMoney(1234.5, 'USD'), formatNumber(1.25, 0, 1), formatNumber(1.25, 2, 2)];
    try {
      language.value = 'en';
      expect(shown()).toEqual(['€1,234.50', '$1,234.50', '1.3', '1.25']);
      language.value = 'de';
      expect(shown()).toEqual(['1.234,50\u00a0€', '1.234,50\u00a0$', '1,3', '1,25']);
    } finally {
      language.value = before;
    }
  });

  const status = (extra: Partial<BudgetStatus>): BudgetStatus => ({
    unit: 'hours',
    period: 'total',
    amount: 40,
    consumed: 12.5,
    remaining: 27.5,
    ratio: 0.3125,
    pct: 31,
    fillPct: 31.25,
    status: 'ok',
    needsRate: false,
    ...extra,
  });

  it.each([
    { name: 'hours', budget: status({}), shown: '12.5 / 40 h (31%)' },
    { name: 'money', budget: status({ unit: 'money', amount: 1000, consumed: 250 }), shown: '€250.00 / €1,000.00 (31%)' },
    { name: 'money without rate', budget: status({ unit: 'money', needsRate: true }), shown: 'A money budget needs an hourly rate.' },
  ])('shows a $name budget', ({ budget, shown }) => {
    expect(budgetText(budget, 'EUR')).toBe(shown);
  });

  it.each([
    { text: '12,5', value: 12.5 },
    { text: '12.5', value: 12.5 },
    { text: ' 7 ', value: 7 },
    { text: '1,234.5', value: 1234.5 },
    { text: 'abc', value: NaN },
    { text: '', value: NaN },
  ])('reads "$text" as $value', ({ text, value }) => {
    expect(parseDecimal(text)).toBe(value);
  });
});
