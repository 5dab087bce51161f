import { useRef, useState } from 'preact/hooks';
import { t } from '../../i18n/i18n';
import { useView } from '../../services/views';
import type { PluginPanelProps } from '../views';
import { EInvoiceExport } from './EInvoiceExport';
import { EInvoiceViewer, type OpenedFile } from './EInvoiceViewer';

const tabs = ['export', 'view'] as const;
type Tab = (typeof tabs)[number];

/** E-invoices: the XRechnung export of the workspace's invoices and the viewer of received files. */
export function EInvoicePanel(_props: PluginPanelProps) {
  const [tab, setTab] = useState<Tab>('export');
  const [selected, setSelected] = useState('');
  const [opened, setOpened] = useState<OpenedFile | null>(null);
  const tabRefs = useRef<Record<Tab, HTMLButtonElement | null>>({ export: null, view: null });
  const data = useView('query.eInvoiceExport', selected ? { invoiceId: selected } : {}, ['plugins', 'invoices', 'customers', 'company']).data;

  const status = tab === 'export' ? data?.headerStatus : opened?.read.formatLabel;
  const choose = (next: Tab) => {
    setTab(next);
    tabRefs.current[next]?.focus();
  };
  const keyDown = (event: KeyboardEvent) => {
    const index = tabs.indexOf(tab);
    if (event.key === 'ArrowRight' || event.key === 'ArrowLeft') {
      event.preventDefault();
      choose(tabs[(index + (event.key === 'ArrowRight' ? 1 : tabs.length - 1)) % tabs.length]!);
    }
  };

  return (
    <div class="einvoice-panel" data-testid="einvoice-panel">
      <div class="einvoice-head">
        <span class="badge">{t('eInvoice.badge')}</span>
        {status && (
          <span class="badge" data-testid="einvoice-status">
            {status}
          </span>
        )}
      </div>
      <div role="tablist" aria-label={t('eInvoice.tabsLabel')} class="einvoice-tabs" onKeyDown={keyDown}>
        {tabs.map((name) => (
          <button
            key={name}
            ref={(element) => {
              tabRefs.current[name] = element;
            }}
            type="button"
            role="tab"
            id={`einvoice-tab-${name}`}
            aria-selected={tab === name}
            aria-controls={`einvoice-tabpanel-${name}`}
            tabIndex={tab === name ? 0 : -1}
            class={`button ${tab === name ? 'is-active' : ''}`}
            onClick={() => setTab(name)}
            data-testid={`einvoice-tab-${name}`}
          >
            {t(name === 'export' ? 'eInvoice.tabExport' : 'eInvoice.tabView')}
          </button>
        ))}
      </div>
      <div role="tabpanel" id={`einvoice-tabpanel-${tab}`} aria-labelledby={`einvoice-tab-${tab}`}>
        {tab === 'export' ? (
          data ? (
            <EInvoiceExport view={data} select={setSelected} />
          ) : (
            <p class="hint">{t('common.loading')}</p>
          )
        ) : (
          <EInvoiceViewer opened={opened} setOpened={setOpened} />
        )}
      </div>
    </div>
  );
}
