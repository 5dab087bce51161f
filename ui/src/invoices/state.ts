import { signal } from '@preact/signals';
import type { InvoiceDocument } from '../bridge/bridge';

/** The entries the next invoice is narrowed to (the selection scope); null for all open entries. */
export const invoiceScope = signal<string[] | null>(null);
/** Counts requests to clear the entry selection of the evaluation panel (discarded draft, invoice made). */
export const entrySelectionResets = signal(0);
/** The invoice the preview window shows; null while it is closed. */
export const previewedInvoice = signal<InvoiceDocument | null>(null);
/** The overview window while it is open, with the invoice it was opened for. */
export const invoiceOverview = signal<{ showId?: string } | null>(null);
/** The project whose editor the invoice panel asked to open. */
export const projectEditRequest = signal<string | null>(null);

export function dropInvoiceScope(clearSelection: boolean): void {
  invoiceScope.value = null;
  if (clearSelection) entrySelectionResets.value++;
}
