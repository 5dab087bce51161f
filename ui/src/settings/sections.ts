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
  security: 'shield-check',
  plugins: 'puzzle-piece',
};

/** The key of a section's name and of its search keywords; the plugins' texts live with the plugins. */
export function sectionLabelKey(section: SectionId): string {
  return section === 'plugins' ? 'plugins.settings.title' : `settings.sections.${section}`;
}

export function sectionKeywordsKey(section: SectionId): string {
  return section === 'plugins' ? 'plugins.settings.keywords' : `settings.keywords.${section}`;
}

/** Every searchable field: its section, the id of its input and the key of its label. */
export interface FieldInfo {
  section: SectionId;
  id: string;
  label: string;
}

export const fields: readonly FieldInfo[] = [
  { section: 'general', id: 'settings-language', label: 'settings.general.language' },
  { section: 'general', id: 'settings-dark-mode', label: 'settings.general.darkMode' },
  { section: 'general', id: 'settings-header-clock', label: 'settings.general.headerClock' },
  { section: 'general', id: 'settings-clock-style', label: 'settings.general.clockStyle' },
  { section: 'general', id: 'settings-live-help', label: 'settings.general.liveHelp' },
  { section: 'general', id: 'settings-live-help-mode', label: 'settings.general.liveHelpMode' },
  { section: 'tracking', id: 'settings-time-input', label: 'settings.tracking.timeInput' },
  { section: 'tracking', id: 'settings-time-from', label: 'settings.tracking.from' },
  { section: 'tracking', id: 'settings-time-to', label: 'settings.tracking.to' },
  { section: 'tracking', id: 'settings-minute-step', label: 'settings.tracking.minuteStep' },
  { section: 'tracking', id: 'settings-idle', label: 'settings.tracking.idle' },
  { section: 'tracking', id: 'settings-idle-minutes', label: 'settings.tracking.idleMinutes' },
  { section: 'tracking', id: 'settings-two-columns', label: 'settings.tracking.twoColumns' },
  { section: 'tracking', id: 'settings-collapse-notes', label: 'settings.tracking.collapseNotes' },
  { section: 'tracking', id: 'settings-calendar-jump', label: 'settings.tracking.calendarJump' },
  { section: 'tracking', id: 'settings-confirm-delete', label: 'settings.tracking.confirmDelete' },
  { section: 'company', id: 'company-logo', label: 'settings.company.logo' },
  { section: 'company', id: 'company-name', label: 'settings.company.name' },
  { section: 'company', id: 'company-address', label: 'settings.company.address' },
  { section: 'company', id: 'company-email', label: 'settings.company.email' },
  { section: 'company', id: 'company-phone', label: 'settings.company.phone' },
  { section: 'tax', id: 'tax-vat-id', label: 'settings.tax.vatId' },
  { section: 'tax', id: 'tax-small-business', label: 'settings.tax.smallBusiness' },
  { section: 'tax', id: 'tax-vat-rate', label: 'settings.tax.vatRate' },
  { section: 'invoicing', id: 'invoice-bank', label: 'settings.invoice.bank' },
  { section: 'invoicing', id: 'invoice-iban', label: 'settings.invoice.iban' },
  { section: 'invoicing', id: 'invoice-bic', label: 'settings.invoice.bic' },
  { section: 'invoicing', id: 'invoice-payment-term', label: 'settings.invoice.paymentTerm' },
  { section: 'invoicing', id: 'invoice-prefix', label: 'settings.invoice.prefix' },
  { section: 'invoicing', id: 'invoice-next', label: 'settings.invoice.nextNumber' },
  { section: 'invoicing', id: 'invoice-items', label: 'settings.invoice.inlineItems' },
  { section: 'invoicing', id: 'invoice-currency', label: 'settings.invoice.currency' },
  { section: 'invoicing', id: 'invoice-rounding', label: 'settings.invoice.rounding' },
  { section: 'customers', id: 'customer-name', label: 'settings.customers.name' },
  { section: 'customers', id: 'customer-address', label: 'settings.customers.address' },
  { section: 'customers', id: 'customer-email', label: 'settings.customers.email' },
  { section: 'customers', id: 'customer-number', label: 'settings.customers.number' },
  { section: 'activities', id: 'activity-mode-global', label: 'settings.activities.mode' },
  { section: 'activities', id: 'activities-remove-unused', label: 'settings.activities.removeUnused' },
  { section: 'security', id: 'security-next', label: 'security.password' },
  { section: 'security', id: 'security-encrypt', label: 'security.encryptData' },
];
