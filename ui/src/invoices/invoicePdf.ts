import { invoke, toBridgeError, type InvoiceDocument } from '../bridge/bridge';
import { t } from '../i18n/i18n';
import { saveFile } from '../services/download';
import { notify } from '../services/notices';

/** The invoice's PDF from the core: a stored invoice by its id, a preview from its record. */
function buildPdf(document: InvoiceDocument, download: boolean) {
  return invoke('query.invoicePdf', {
    invoiceId: document.id,
    ...(document.previewRecord ? { preview: document.previewRecord } : {}),
    ...(download ? { download } : {}),
  });
}

/** "Print invoice": the PDF goes to the desktop's PDF viewer, which prints it. */
export async function printInvoice(document: InvoiceDocument): Promise<void> {
  try {
    const pdf = await buildPdf(document, false);
    await invoke('open_pdf_for_printing', { fileName: pdf.fileName, contentBase64: pdf.contentBase64 });
    notify.success(t('invoiceDocument.printed'));
  } catch {
    notify.error(t('invoiceDocument.pdfFailed'));
  }
}

/** "Download as PDF", saved under the invoice's file name; the core refuses it without bank details. */
export async function downloadInvoice(document: InvoiceDocument): Promise<void> {
  try {
    const pdf = await buildPdf(document, true);
    const bytes = Uint8Array.from(atob(pdf.contentBase64), (c) => c.charCodeAt(0));
    saveFile(pdf.fileName, new Blob([bytes], { type: 'application/pdf' }));
  } catch (reason) {
    const error = toBridgeError(reason);
    notify.error(error.code === 'ibanMissing' ? error.message : t('invoiceDocument.pdfFailed'));
  }
}
