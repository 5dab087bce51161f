import { signal } from '@preact/signals';
import type { Language } from '../bridge/bridge';
import de from '../../../assets/i18n/de.json';
import en from '../../../assets/i18n/en.json';

export type Catalogue = Record<string, string>;
export type Params = Record<string, string | number>;

export const languages: readonly Language[] = ['de', 'en', 'fr', 'es', 'it', 'nl'];

/** Flattens nested catalogue objects to dotted keys, as the core does with the same files. */
export function flatten(node: unknown, prefix = '', out: Catalogue = {}): Catalogue {
  if (node && typeof node === 'object') {
    for (const [name, value] of Object.entries(node as Record<string, unknown>)) {
      const key = prefix ? `${prefix}.${name}` : name;
      if (typeof value === 'string') out[key] = value;
      else flatten(value, key, out);
    }
  }
  return out;
}

/** Current language, then English unless the language is German, then German; undefined if none has it. */
export function lookup(
  catalogues: Partial<Record<Language, Catalogue>>,
  language: Language,
  key: string,
): string | undefined {
  const order: Language[] = language === 'de' ? ['de'] : [language, 'en', 'de'];
  for (const candidate of order) {
    const text = catalogues[candidate]?.[key];
    if (text !== undefined) return text;
  }
  return undefined;
}

/** Unknown placeholders stay visible so a missing parameter shows up instead of silently losing words. */
export function fill(text: string, params?: Params): string {
  if (!params) return text;
  return text.replace(/\{([^{}]+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(params, name) ? String(params[name]) : whole,
  );
}

const catalogues: Partial<Record<Language, Catalogue>> = { de: flatten(de), en: flatten(en) };

// German and English ship in the main bundle; the others are separate chunks fetched on first use.
const loaders: Record<Exclude<Language, 'de' | 'en'>, () => Promise<{ default: unknown }>> = {
  fr: () => import('../../../assets/i18n/fr.json'),
  es: () => import('../../../assets/i18n/es.json'),
  it: () => import('../../../assets/i18n/it.json'),
  nl: () => import('../../../assets/i18n/nl.json'),
};

export const language = signal<Language>('de');

export async function loadCatalogue(lang: Language): Promise<void> {
  if (catalogues[lang]) return;
  const loader = loaders[lang as keyof typeof loaders];
  catalogues[lang] = flatten((await loader()).default);
}

/** Switches the UI texts; the catalogue is loaded first so no view renders half-translated. */
export async function applyLanguage(lang: Language): Promise<void> {
  await loadCatalogue(lang);
  language.value = lang;
  document.documentElement.lang = lang;
}

/** Reading `language.value` here makes every component that translates re-render on a switch. */
export function t(key: string, params?: Params): string {
  return fill(lookup(catalogues, language.value, key) ?? key, params);
}

/** Numbers, money and dates: en-US conventions in English, de-DE in every other language. */
export function formatLocale(lang: Language = language.value): string {
  return lang === 'en' ? 'en-US' : 'de-DE';
}

export const languageNames: Record<Language, string> = {
  de: 'Deutsch',
  en: 'English',
  fr: 'Français',
  es: 'Español',
  it: 'Italiano',
  nl: 'Nederlands',
};
