import { Icon } from '../components/Icon';
import { Modal } from '../components/Modal';
import { t } from '../i18n/i18n';
import { InvoiceDocumentTable } from './InvoiceDocumentTable';
import { previewedInvoice } from './state';

/** The preview window of a created or previewed invoice. */
export function InvoicePreview() {
  const document = previewedInvoice.value;
  if (!document) return null;
  const close = () => (previewedInvoice.value = null);
  return (
    <Modal labelledBy="invoice-preview-title" onEscape={close} class="invoice-preview" testId="invoice-preview">
      <div class="panel-head">
        <h2 id="invoice-preview-title">{document.title}</h2>
        <button type="button" class="icon-button" aria-label={t('common.close')} data-testid="invoice-preview-close" onClick={close}>
          <Icon name="x" />
        </button>
      </div>
      {document.draft && <p class="invoice-warning">{t('invoices.preview.draft')}</p>}
      <InvoiceDocumentTable document={document} />
    </Modal>
  );
}
