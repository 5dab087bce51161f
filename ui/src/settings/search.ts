import { fields, sectionKeywordsKey, sectionLabelKey, type SectionId } from './sections';

export interface SearchHit {
  section: SectionId;
  /** The field to focus; absent when the section itself matched. */
  fieldId?: string;
  label: string;
  score: number;
}

/** Case and accent blind, so "steuer" finds "Steuer" and "societe" finds "Société". */
export function fold(text: string): string {
  return text.normalize('NFD').replace(/\p{M}/gu, '').toLocaleLowerCase();
}

function score(haystack: string, needle: string): number {
  const text = fold(haystack);
  if (text.startsWith(needle)) return 3;
  if (text.split(/[\s,./()-]+/).some((word) => word.startsWith(needle))) return 2;
  return text.includes(needle) ? 1 : 0;
}

/**
 * Ranks sections and fields by how their label (or, weaker, a keyword of their section) matches
 * every typed word. `translate` turns keys into texts of the current language.
 */
export function searchSettings(query: string, shown: readonly SectionId[], translate: (key: string) => string): SearchHit[] {
  const words = fold(query).split(/\s+/).filter(Boolean);
  if (words.length === 0) return [];
  const rate = (label: string, keywords: string) =>
    words.reduce((total, word) => {
      if (total < 0) return total;
      const direct = score(label, word);
      const viaKeyword = score(keywords, word) > 0 ? 0.5 : 0;
      const best = Math.max(direct, viaKeyword);
      return best === 0 ? -1 : total + best;
    }, 0);

  const hits: SearchHit[] = [];
  for (const section of shown) {
    const label = translate(sectionLabelKey(section));
    const keywords = translate(sectionKeywordsKey(section));
    const sectionScore = rate(label, keywords);
    if (sectionScore > 0) hits.push({ section, label, score: sectionScore + 0.25 });
    for (const field of fields.filter((candidate) => candidate.section === section)) {
      const fieldLabel = translate(field.label);
      const fieldScore = rate(fieldLabel, '');
      if (fieldScore > 0) hits.push({ section, fieldId: field.id, label: fieldLabel, score: fieldScore });
    }
  }
  return hits.sort((a, b) => b.score - a.score).slice(0, 12);
}
