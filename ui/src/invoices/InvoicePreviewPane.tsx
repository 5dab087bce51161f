import { useState } from 'preact/hooks';
import type { InvoiceDocument as Document } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { t } from '../i18n/i18n';
import { InvoiceDocument } from './InvoiceDocument';
import { downloadInvoice, printInvoice } from './invoicePdf';

/** The on-screen invoice with "Print invoice", "Download as PDF" (not for previews) and, in a window, "Close". */
export function InvoicePreviewPane({ document, onClose }: { document: Document; onClose?: () => void }) {
  const [busy, setBusy] = useState(false);
  const run = (action: (document: Document) => Promise<void>) => async () => {
    setBusy(true);
    try {
      await action(document);
    } finally {
      setBusy(false);
    }
  };
  return (
    <div class="invoice-preview-pane" data-testid="invoice-preview-pane">
      <div class="invoice-preview-actions">
        <button type="button" class="button" data-testid="invoice-print" aria-busy={busy} disabled={busy} onClick={run(printInvoice)}>
          <Icon name="printer" />
          <span>{t('invoiceDocument.print')}</span>
        </button>
        {!document.draft && (
          <button type="button" class="button" data-testid="invoice-download" aria-busy={busy} disabled={busy} onClick={run(downloadInvoice)}>
            <Icon name="file-pdf" />
            <span>{t('invoiceDocument.download')}</span>
          </button>
        )}
        {onClose && (
          <button type="button" class="button button-ghost" data-testid="invoice-preview-close" onClick={onClose}>
            {t('common.close')}
          </button>
        )}
      </div>
      {document.draft && (
        <p class="banner banner-info" data-testid="invoice-preview-banner">
          {t('invoiceDocument.previewBanner')}
        </p>
      )}
      <InvoiceDocument document={document} />
    </div>
  );
}
