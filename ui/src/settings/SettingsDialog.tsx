import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { invoke, type AppSettings, type CompanyProfile } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { Modal } from '../components/Modal';
import { t } from '../i18n/i18n';
import { confirm } from '../services/confirm';
import { guard } from '../services/guard';
import { notify } from '../services/notices';
import { useView } from '../services/views';
import { settingsSection } from '../services/app-state';
import {
  companyChanges,
  customerChanged,
  draftQuery,
  emptyDraft,
  InvalidNumber,
  isDirty,
  settingsChanges,
  type CustomerForm,
  type Draft,
  type FieldValue,
} from './draft';
import { sectionIcons, sectionLabelKey, type SectionId } from './sections';
import type { SectionProps } from './sections/types';
import { GeneralSection } from './sections/GeneralSection';
import { TrackingSection } from './sections/TrackingSection';
import { CompanySection } from './sections/CompanySection';
import { TaxSection } from './sections/TaxSection';
import { InvoiceSection } from './sections/InvoiceSection';
import { CustomersSection } from './sections/CustomersSection';
import { ActivitiesSection } from './sections/ActivitiesSection';
import { SecuritySection } from './sections/SecuritySection';
import { BackupSection } from './sections/BackupSection';
import { PluginsSection } from './sections/PluginsSection';
import { PluginSettingsSectionView } from '../plugins/PluginSettingsSectionView';

const sectionViews: Record<SectionId, (props: SectionProps) => preact.JSX.Element> = {
  general: GeneralSection,
  tracking: TrackingSection,
  company: CompanySection,
  tax: TaxSection,
  invoicing: InvoiceSection,
  customers: CustomersSection,
  activities: ActivitiesSection,
  backup: BackupSection,
  security: SecuritySection,
  plugins: PluginsSection,
};

/** Which notice a save shows: the specific one when only one kind of thing changed. */
function savedNotice(company: boolean, settings: boolean, customer: 'created' | 'updated' | null): string {
  if (customer && !company && !settings) return customer === 'created' ? 'notices.customerCreated' : 'notices.customerUpdated';
  if (company && !settings && !customer) return 'notices.companyDetailsSaved';
  return 'notices.settingsSaved';
}

export function SettingsDialog({ onClose }: { onClose: () => void }) {
  const view = useView('query.settingsView', {}, ['company', 'settings', 'customers', 'projects', 'activities', 'activityScope']);
  const [draft, setDraft] = useState<Draft>(emptyDraft);
  const [active, setActive] = useState<string>(settingsSection.value);
  const [query, setQuery] = useState('');
  const [saving, setSaving] = useState(false);
  const focusField = useRef<string | null>(null);
  const data = view.data;

  const shown = data?.sections ?? [];
  // The plugins' own sections follow the built-in ones; one that is gone leaves the plugin list open.
  const pluginSections = useView('query.pluginContributions', {}, ['plugins', 'settings']).data?.settingsSections ?? [];
  const pluginSection = pluginSections.find((section) => section.key === active);
  const builtIn = (shown as string[]).includes(active) ? (active as SectionId) : null;
  const current: string = builtIn ?? pluginSection?.key ?? (active.startsWith('plugin:') && shown.includes('plugins') ? 'plugins' : shown[0] ?? 'general');
  const currentLabel = pluginSection && current === pluginSection.key ? pluginSection.label : t(sectionLabelKey(current as SectionId));
  const searching = query.trim() !== '';
  const hits = useView('query.settingsSearch', { query }, [], searching).data ?? [];
  const customers = useMemo(() => data?.customers.map((row) => row.customer) ?? [], [data]);
  const dirty = data ? isDirty(draft, data.company, data.settings, customers) : false;
  const judged = useView('query.settingsDraft', draftQuery(draft, customers), ['company', 'settings', 'invoices'], data !== null).data;

  useEffect(() => {
    const id = focusField.current;
    if (!id) return;
    focusField.current = null;
    document.getElementById(id)?.focus();
  });

  const requestClose = async () => {
    if (dirty) {
      const discard = await confirm({
        title: t('settings.unsaved.title'),
        message: t('settings.unsaved.message'),
        confirmLabel: t('settings.unsaved.discard'),
        cancelLabel: t('settings.unsaved.keep'),
        tone: 'danger',
        icon: 'warning',
      });
      if (!discard) return;
    }
    onClose();
  };

  const save = async () => {
    if (!data || saving) return;
    // Judged afresh: the shown judgement may still be on its way for the last keystroke.
    const verdict = await guard(() => invoke('query.settingsDraft', draftQuery(draft, customers)));
    if (!verdict.ok) return;
    if (verdict.value.blocker) {
      notify.error(t(verdict.value.blocker));
      return;
    }
    let company: Partial<CompanyProfile>;
    let settings: Partial<AppSettings>;
    try {
      company = companyChanges(data.company, draft.company);
      settings = settingsChanges(data.settings, draft.settings);
    } catch (error) {
      if (!(error instanceof InvalidNumber)) throw error;
      notify.error(t('common.invalidNumber'));
      return;
    }
    const form = customerChanged(draft.customer, customers) ? draft.customer : null;
    setSaving(true);
    try {
      // Each part is cleared as soon as it is stored, so a refusal further on keeps only what is left.
      const hasCompany = Object.keys(company).length > 0;
      const hasSettings = Object.keys(settings).length > 0;
      if (hasCompany) {
        if (!(await guard(() => invoke('core.saveCompany', { changes: company }))).ok) return;
        setDraft((old) => ({ ...old, company: {} }));
      }
      if (hasSettings) {
        if (!(await guard(() => invoke('core.saveSettings', { changes: settings }))).ok) return;
        setDraft((old) => ({ ...old, settings: {} }));
      }
      let customerResult: 'created' | 'updated' | null = null;
      if (form) {
        const fields = { name: form.name, address: form.address, email: form.email, number: form.number };
        const result = form.id
          ? await guard(() => invoke('core.updateCustomer', { customerId: form.id!, changes: fields }))
          : await guard(() => invoke('core.addCustomer', fields));
        if (!result.ok) return;
        customerResult = form.id ? 'updated' : 'created';
        setDraft((old) => ({ ...old, customer: null }));
      }
      notify.success(t(savedNotice(hasCompany, hasSettings, customerResult)));
    } finally {
      setSaving(false);
    }
  };

  const setCompany = (key: keyof CompanyProfile, value: FieldValue) =>
    setDraft((old) => ({ ...old, company: { ...old.company, [key]: value } }));
  const setSettings = (key: keyof AppSettings, value: FieldValue) =>
    setDraft((old) => ({ ...old, settings: { ...old.settings, [key]: value } }));
  const setCustomer = (form: CustomerForm | null) => setDraft((old) => ({ ...old, customer: form }));

  const openHit = (section: string, fieldId?: string) => {
    setActive(section);
    setQuery('');
    focusField.current = fieldId ?? `settings-panel-${section}`;
  };

  const Section = pluginSection && current === pluginSection.key ? null : sectionViews[current as SectionId];

  return (
    <Modal labelledBy="settings-title" onEscape={() => void requestClose()} class="settings-dialog" testId="settings-dialog" initialFocus="#settings-search">
      <header class="dialog-head">
        <h2 id="settings-title">
          <Icon name="gear-six" weight="bold" /> {t('settings.title')}
        </h2>
        <div class="dialog-head-actions">
          {dirty && (
            <button type="button" class="button button-primary" onClick={() => void save()} disabled={saving} data-testid="settings-save">
              <Icon name="floppy-disk" />
              <span>{t('common.save')}</span>
            </button>
          )}
          <button type="button" class="icon-button" aria-label={t('common.close')} onClick={() => void requestClose()} data-testid="settings-close">
            <Icon name="x" weight="bold" />
          </button>
        </div>
      </header>
      <div class="settings-body">
        <nav class="settings-nav" aria-label={t('settings.navLabel')}>
          <div class="search-box">
            <Icon name="magnifying-glass" />
            <input
              id="settings-search"
              class="input"
              type="search"
              value={query}
              placeholder={t('settings.search.placeholder')}
              aria-label={t('settings.search.placeholder')}
              aria-controls={searching ? 'settings-search-results' : undefined}
              onInput={(event) => setQuery(event.currentTarget.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter' && searching && hits[0]) {
                  event.preventDefault();
                  openHit(hits[0].section, hits[0].fieldId ?? undefined);
                }
              }}
              data-testid="settings-search"
            />
          </div>
          {searching ? (
            <ul id="settings-search-results" class="search-results" aria-label={t('settings.search.results')} data-testid="settings-search-results">
              {hits.length === 0 && <li class="hint">{t('settings.search.none')}</li>}
              {hits.map((hit) => (
                <li key={`${hit.section}-${hit.fieldId ?? ''}`}>
                  <button type="button" class="nav-item" onClick={() => openHit(hit.section, hit.fieldId ?? undefined)} data-testid="settings-search-hit">
                    <span>{hit.title.map((part, index) => (part.hit ? <mark key={index}>{part.text}</mark> : part.text))}</span>
                    {hit.fieldId && <small>{hit.context}</small>}
                  </button>
                </li>
              ))}
            </ul>
          ) : (
            <ul class="nav-list">
              {shown.map((section) => (
                <li key={section}>
                  <button
                    type="button"
                    class={`nav-item${section === current ? ' active' : ''}`}
                    aria-current={section === current ? 'page' : undefined}
                    onClick={() => setActive(section)}
                    data-testid={`settings-nav-${section}`}
                  >
                    <Icon name={sectionIcons[section]} />
                    <span>{t(sectionLabelKey(section))}</span>
                  </button>
                </li>
              ))}
              {pluginSections.map((section) => (
                <li key={section.key}>
                  <button
                    type="button"
                    class={`nav-item${section.key === current ? ' active' : ''}`}
                    aria-current={section.key === current ? 'page' : undefined}
                    onClick={() => setActive(section.key)}
                    data-testid={`settings-nav-${section.key}`}
                  >
                    <Icon name={section.icon} />
                    <span>{section.label}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </nav>
        <section
          id={`settings-panel-${current}`}
          class="settings-panel"
          tabIndex={-1}
          aria-labelledby={`settings-heading-${current}`}
          data-testid={`settings-panel-${current}`}
        >
          <h3 id={`settings-heading-${current}`}>{currentLabel}</h3>
          {!Section && pluginSection ? (
            <PluginSettingsSectionView section={pluginSection} />
          ) : data && Section ? (
            <Section view={data} judged={judged} draft={draft} setCompany={setCompany} setSettings={setSettings} setCustomer={setCustomer} />
          ) : (
            <p class="hint">{t('common.loading')}</p>
          )}
        </section>
      </div>
    </Modal>
  );
}
