import type { SettingsView } from '../bridge/bridge';

export type SectionId = SettingsView['sections'][number];

/** The icon of each section; which sections a workspace shows, and in which order, the core says. */
export const sectionIcons: Readonly<Record<SectionId, string>> = {
  general: 'sliders',
  tracking: 'timer',
  company: 'buildings',
  tax: 'percent',
  invoicing: 'receipt',
  customers: 'address-book',
  activities: 'list-checks',
  backup: 'clock-counter-clockwise',
  security: 'shield-check',
  plugins: 'puzzle-piece',
};

/** The key of a section's name; the plugins' texts live with the plugins. */
export function sectionLabelKey(section: SectionId): string {
  return section === 'plugins' ? 'plugins.settings.title' : `settings.sections.${section}`;
}
