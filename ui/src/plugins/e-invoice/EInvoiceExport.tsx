import { useEffect, useState } from 'preact/hooks';
import { invoke, type EInvoiceAddress, type EInvoiceExportView } from '../../bridge/bridge';
import { Icon } from '../../components/Icon';
import { t } from '../../i18n/i18n';
import { guard } from '../../services/guard';
import { EInvoiceCheck, EInvoiceDocumentView } from './EInvoiceDocument';

const addressFields = [
  ['street', 'eInvoice.street'],
  ['postalCode', 'eInvoice.postalCode'],
  ['city', 'eInvoice.city'],
  ['countryCode', 'eInvoice.country'],
] as const;

/** A structured address; when a field loses focus after a change, the whole form is stored. */
function AddressForm({ id, title, address, onSave }: { id: string; title: string; address: EInvoiceAddress; onSave: (address: EInvoiceAddress) => void }) {
  const [draft, setDraft] = useState(address);
  const [dirty, setDirty] = useState(false);
  useEffect(() => {
    setDraft(address);
    setDirty(false);
  }, [JSON.stringify(address)]);
  const blur = () => {
    if (!dirty) return;
    setDirty(false);
    onSave(draft);
  };
  return (
    <fieldset class="einvoice-address" data-testid={id}>
      <legend>{title}</legend>
      {addressFields.map(([field, label]) => (
        <div class="field" key={field}>
          <label for={`${id}-${field}`}>{t(label)}</label>
          <input
            id={`${id}-${field}`}
            class="input"
            data-testid={`${id}-${field}`}
            value={draft[field]}
            maxLength={field === 'countryCode' ? 2 : undefined}
            onInput={(event) => {
              const value = event.currentTarget.value;
              setDraft((old) => ({ ...old, [field]: value }));
              setDirty(true);
            }}
            onBlur={blur}
          />
        </div>
      ))}
    </fieldset>
  );
}

/** The export tab: the invoices with their readiness, and the selected one's check, preview and addresses. */
export function EInvoiceExport({ view, select }: { view: EInvoiceExportView; select: (invoiceId: string) => void }) {
  const detail = view.detail;
  const save = (party: 'seller' | 'buyer', address: EInvoiceAddress, customerId?: string) =>
    void guard(() => invoke('core.saveEInvoiceAddress', { party, address: { ...address }, ...(customerId ? { customerId } : {}) }));
  const download = (invoiceId: string) => void guard(() => invoke('core.downloadEInvoice', { invoiceId }));

  if (view.emptyText)
    return (
      <p class="hint empty-state" data-testid="einvoice-empty">
        {view.emptyText}
      </p>
    );
  return (
    <div class="einvoice-export">
      <table class="einvoice-invoices" data-testid="einvoice-invoices">
        <caption class="visually-hidden">{t('eInvoice.tabExport')}</caption>
        <thead>
          <tr>
            <th scope="col">{t('eInvoice.colNumber')}</th>
            <th scope="col">{t('eInvoice.colCustomer')}</th>
            <th scope="col">{t('eInvoice.colDate')}</th>
            <th scope="col">{t('eInvoice.colAmount')}</th>
            <th scope="col">{t('eInvoice.colStatus')}</th>
            <th scope="col">{t('eInvoice.colXRechnung')}</th>
          </tr>
        </thead>
        <tbody>
          {view.rows.map((row) => (
            <tr key={row.id} class={row.id === view.selectedId ? 'is-selected' : ''} data-testid="einvoice-row">
              <td>
                <button type="button" class="link-button" aria-pressed={row.id === view.selectedId} onClick={() => select(row.id)} data-testid="einvoice-select">
                  {row.number}
                </button>
              </td>
              <td>{row.customer}</td>
              <td>{row.date}</td>
              <td>{row.amount}</td>
              <td>{row.status}</td>
              <td>
                <span class="badge" data-testid="einvoice-readiness">
                  {row.xrechnung}
                </span>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      {!detail ? (
        <p class="hint">{t('eInvoice.noSelection')}</p>
      ) : (
        <div class="einvoice-detail" data-testid="einvoice-detail">
          {!detail.valid && <EInvoiceCheck check={detail.check} testId="einvoice-check" />}
          <div class="einvoice-preview-head">
            <h3>{t('eInvoice.previewTitle')}</h3>
            <button type="button" class="button button-primary" disabled={!detail.valid} onClick={() => download(detail.invoiceId)} data-testid="einvoice-download">
              <Icon name="download-simple" />
              <span>{t('eInvoice.download')}</span>
            </button>
          </div>
          <EInvoiceDocumentView document={detail.document} testId="einvoice-preview" />
          <h3>{t('eInvoice.dataTitle')}</h3>
          {detail.valid && <EInvoiceCheck check={detail.check} testId="einvoice-check" />}
          {detail.completed && (
            <p class="hint" data-testid="einvoice-completed">
              {detail.completed}
            </p>
          )}
          <AddressForm
            id="einvoice-recipient"
            title={detail.recipient.title}
            address={detail.recipient.address}
            onSave={(address) => {
              const customerId = detail.recipient.customerId;
              if (customerId) save('buyer', address, customerId);
            }}
          />
          <AddressForm id="einvoice-sender" title={detail.sender.title} address={detail.sender.address} onSave={(address) => save('seller', address)} />
          <p class="hint">{t('eInvoice.masterDataNote')}</p>
        </div>
      )}
    </div>
  );
}
