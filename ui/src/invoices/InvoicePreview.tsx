import { Modal } from '../components/Modal';
import { t } from '../i18n/i18n';
import { InvoicePreviewPane } from './InvoicePreviewPane';
import { previewedInvoice } from './state';

/** The preview window of a created or previewed invoice. */
export function InvoicePreview() {
  const document = previewedInvoice.value;
  if (!document) return null;
  const close = () => (previewedInvoice.value = null);
  return (
    <Modal labelledBy="invoice-preview-name" onEscape={close} class="invoice-preview" testId="invoice-preview">
      {/* The window is named for what it does; its heading names the invoice. */}
      <span id="invoice-preview-name" class="visually-hidden">
        {t(document.draft ? 'invoices.panel.preview' : 'invoices.panel.show')}
      </span>
      <div class="panel-head">
        <h2 id="invoice-preview-title">{t('invoices.preview.title', { number: document.number })}</h2>
      </div>
      <InvoicePreviewPane document={document} onClose={close} />
    </Modal>
  );
}
