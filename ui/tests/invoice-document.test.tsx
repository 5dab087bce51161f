import { describe, expect, it } from 'vitest';
import type { InvoiceDocument } from '../src/bridge/bridge';
import { InvoicePreviewPane } from '../src/invoices/InvoicePreviewPane';
import { currentNotice } from '../src/services/notices';
import { allByTestId, byTestId, click, installBridge, type Handler, mount, need, refusal } from './helpers';

// An invoice of two line items as the core describes it for the screen.
function invoiceDocument(changes: Partial<InvoiceDocument> = {}): InvoiceDocument {
  return {
    id: 'invoice-1',
    number: '2026-0001',
    title: 'Invoice 2026-0001',
    draft: false,
    previewRecord: null,
    fileName: 'Invoice-2026-0001.pdf',
    logo: null,
    sender: { name: 'Ada Consulting', lines: ['Main Street 1', '10115 Berlin'] },
    returnLine: 'Ada Consulting · Main Street 1 · 10115 Berlin',
    recipient: { name: 'ACME GmbH', lines: ['Road 2'] },
    meta: [{ label: 'Invoice no.', value: '2026-0001' }],
    intro: 'for services provided in project “Website”.',
    groups: null,
    detailHead: ['Item', 'Date', 'Activity', 'Description', 'h'],
    detailCaption: 'Detailed timesheet',
    timesheetMode: false,
    details: { rows: [['1', 'Jan 5, 2026', 'No activity', 'Review', '1.00']], footLabel: 'Captured time', footHours: '1.00' },
    summary: null,
    timesheetPages: [],
    totals: { netLabel: 'Net amount', net: '€80.00', netHint: '1.00 h (¼ h) × €80.00', vatLabel: 'plus VAT 19 %', vat: '€15.20', totalLabel: 'Total amount', gross: '€95.20' },
    notes: ['Working time is commercially rounded to full quarter hours for billing.'],
    payment: 'Please transfer the total amount of €95.20.',
    bankLine: '',
    footer: { name: 'Ada Consulting', details: ['Main Street 1, 10115 Berlin'] },
    header: { invoice: 'Invoice', timesheet: 'Timesheet', rows: [] },
    ...changes,
  };
}

const notice = () => currentNotice.value?.message ?? null;

const PDF = { fileName: 'Invoice-2026-0001.pdf', contentBase64: 'JVBERi0xLjcK' };

describe('the invoice preview pane', () => {
  it('prints through the desktop PDF viewer and says so', async () => {
    const bridge = installBridge({ 'query.invoicePdf': () => PDF, open_pdf_for_printing: () => null });
    mount(<InvoicePreviewPane document={invoiceDocument()} />);
    expect(need('invoice-document-title').textContent).toBe('Invoice 2026-0001');
    expect(byTestId('invoice-preview-close')).toBeNull();
    await click(need('invoice-print'));
    expect(bridge.calls('query.invoicePdf')).toEqual([{ invoiceId: 'invoice-1' }]);
    expect(bridge.calls('open_pdf_for_printing')).toEqual([PDF]);
    expect(notice()).toBe('Invoice opened as PDF. Please print it from your PDF viewer.');
  });

  it('reports a PDF that could not be made or opened', async () => {
    const failing: Record<string, Handler>[] = [
      { 'query.invoicePdf': () => { throw refusal('pdfFailed', 'The PDF could not be created.'); } },
      { 'query.invoicePdf': () => PDF, open_pdf_for_printing: () => { throw refusal('openFailed'); } },
    ];
    for (const handlers of failing) {
      installBridge(handlers);
      const root = mount(<InvoicePreviewPane document={invoiceDocument()} />);
      await click(need('invoice-print', root));
      expect(notice()).toBe('The PDF could not be created.');
    }
  });

  it('asks for a download and shows why the core refused it', async () => {
    const bridge = installBridge({
      'query.invoicePdf': () => {
        throw refusal('ibanMissing', 'Bank details are missing. Add at least an IBAN under Settings → Invoice.');
      },
    });
    mount(<InvoicePreviewPane document={invoiceDocument()} />);
    await click(need('invoice-download'));
    expect(bridge.calls('query.invoicePdf')).toEqual([{ invoiceId: 'invoice-1', download: true }]);
    expect(notice()).toBe('Bank details are missing. Add at least an IBAN under Settings → Invoice.');
  });

  it('marks a preview, offers no download and hands its record over for the PDF', async () => {
    const record = { id: 'invoice-preview-web', preview: true };
    const bridge = installBridge({ 'query.invoicePdf': () => PDF, open_pdf_for_printing: () => null });
    let closed = false;
    mount(<InvoicePreviewPane document={invoiceDocument({ draft: true, previewRecord: record, title: 'Preview – Invoice 2026-0001' })} onClose={() => (closed = true)} />);
    expect(need('invoice-preview-banner').textContent).toBe(
      'Non-binding preview: no invoice has been created, no number assigned and no time entries booked or locked.',
    );
    expect(byTestId('invoice-download')).toBeNull();
    await click(need('invoice-print'));
    expect(bridge.calls('query.invoicePdf')).toEqual([{ invoiceId: 'invoice-1', preview: record }]);
    await click(need('invoice-preview-close'));
    expect(closed).toBe(true);
  });

  it('numbers the timesheet pages after the main page', () => {
    installBridge({});
    const page = { rows: [['1', 'Jan 5, 2026', 'No activity', 'Review', '1.00']], foot: [{ label: 'Captured time on this page', hours: '1.00' }] };
    mount(<InvoicePreviewPane document={invoiceDocument({ timesheetMode: true, details: null, timesheetPages: [page, page] })} />);
    expect(allByTestId('invoice-page').map((element) => element.getAttribute('aria-label'))).toEqual(['Page 1 / 3', 'Page 2 / 3', 'Page 3 / 3']);
  });
});
