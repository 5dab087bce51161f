import { describe, expect, it } from 'vitest';
import { act } from 'preact/test-utils';
import type { EInvoiceCheckView, EInvoiceDocument, EInvoiceExportView, EInvoiceRead, PluginPanel } from '../src/bridge/bridge';
import { NoticeHost } from '../src/components/NoticeHost';
import { EInvoicePanel } from '../src/plugins/e-invoice/EInvoicePanel';
import { allByTestId, byTestId, click, installBridge, key, mount, need, typeInto, waitFor } from './helpers';

const panel: PluginPanel = {
  key: 'tallyhour.e-invoice:e-invoice',
  pluginId: 'tallyhour.e-invoice',
  id: 'e-invoice',
  title: 'E-Invoice',
  view: 'EInvoicePanel',
  icon: 'file-code',
  navHidden: false,
  compact: false,
  wide: true,
  contentLayout: 'workspace',
  guideTopicId: 'eInvoice',
};

const party = { name: 'Acme GmbH', street: 'Hafenstraße 5', place: '20095 Hamburg · DE', vatId: '', email: 'a@b', phone: '' };
const documentView: EInvoiceDocument = {
  number: '2026-0007',
  issueDate: 'Mar 20, 2026',
  dueDate: 'Apr 3, 2026',
  currency: 'EUR',
  buyerReference: 'K-100',
  seller: { ...party, name: 'Ada Consulting', vatId: 'VAT ID: DE1' },
  buyer: party,
  lines: [{ id: '1', description: 'Development', quantity: '0.5 h', unitPrice: '€85.00', vat: 'S · 19 %', net: '€42.50' }],
  net: '€42.50',
  vatLabel: 'VAT (19 %)',
  vat: '€8.08',
  due: '€50.58',
  exemptionReason: '',
};
const openCheck: EInvoiceCheckView = {
  valid: false,
  summary: '1 item(s) open. Export not possible yet.',
  issues: [{ code: 'BUYER_POSTAL_CODE', severity: 'error', message: 'Buyer postal code missing.' }],
  disclaimer: 'Local plausibility check. Does not replace the official KoSIT validator.',
};
const validCheck: EInvoiceCheckView = { ...openCheck, valid: true, summary: 'All mandatory fields present, totals consistent.', issues: [] };

function exportView(valid: boolean, selectedId = 'i1'): EInvoiceExportView {
  return {
    rows: [
      { id: 'i1', number: '2026-0007', customer: 'Acme GmbH', date: 'Mar 20, 2026', amount: '€50.58', status: 'Issued', ready: valid, xrechnung: valid ? 'Ready' : '1 open' },
      { id: 'i0', number: '2026-0006', customer: 'No customer', date: 'Mar 1, 2026', amount: '€10.00', status: 'Sent', ready: true, xrechnung: 'Ready' },
    ],
    emptyText: null,
    selectedId,
    headerStatus: valid ? 'Ready to export' : '1 item(s) open',
    detail: {
      invoiceId: selectedId,
      number: '2026-0007',
      valid,
      check: valid ? validCheck : openCheck,
      document: documentView,
      fileName: 'XRechnung-2026-0007.xml',
      completed: 'Completed from current master data (empty in the invoice snapshot): Sender: Email. Everything else comes from the issued invoice.',
      recipient: { customerId: 'acme', title: 'Recipient – Acme GmbH', address: { street: 'Hafenstraße 5', postalCode: '', city: 'Hamburg', countryCode: 'DE' } },
      sender: { title: 'Sender', address: { street: 'Musterweg 1', postalCode: '12345', city: 'Berlin', countryCode: 'DE' } },
    },
  };
}

function show() {
  return mount(
    <>
      <EInvoicePanel panel={panel} params={{}} />
      <NoticeHost />
    </>,
  );
}

async function blur(element: HTMLElement) {
  await act(() => {
    element.dispatchEvent(new FocusEvent('blur'));
  });
}

async function chooseFile(input: HTMLInputElement, file: File) {
  Object.defineProperty(input, 'files', { value: [file], configurable: true });
  await act(() => {
    input.dispatchEvent(new Event('change', { bubbles: true }));
  });
}

describe('e-invoice panel', () => {
  it('shows the open items, stores a changed address on blur and downloads once valid', async () => {
    let valid = false;
    const bridge = installBridge({
      'query.eInvoiceExport': ({ invoiceId }) => exportView(valid, (invoiceId as string | undefined) ?? 'i1'),
      'core.saveEInvoiceAddress': () => null,
      'core.downloadEInvoice': () => ({ fileName: 'XRechnung-2026-0007.xml', path: '/x' }),
    });
    const root = show();
    await waitFor(() => byTestId('einvoice-detail', root));
    expect(allByTestId('einvoice-readiness', root).map((badge) => badge.textContent)).toEqual(['1 open', 'Ready']);
    expect(need('einvoice-status', root).textContent).toBe('1 item(s) open');
    expect(need('einvoice-check', root).textContent).toContain('Buyer postal code missing.');
    expect(need<HTMLButtonElement>('einvoice-download', root).disabled).toBe(true);
    expect(need('einvoice-completed', root).textContent).toContain('Sender: Email');

    // Leaving a field without a change stores nothing; after a change the whole form goes.
    await blur(need('einvoice-recipient-city', root));
    expect(bridge.calls('core.saveEInvoiceAddress')).toEqual([]);
    await typeInto(need<HTMLInputElement>('einvoice-recipient-postalCode', root), '20095');
    await blur(need('einvoice-recipient-postalCode', root));
    await typeInto(need<HTMLInputElement>('einvoice-sender-countryCode', root), 'at');
    await blur(need('einvoice-sender-countryCode', root));
    expect(bridge.calls('core.saveEInvoiceAddress')).toEqual([
      { party: 'buyer', customerId: 'acme', address: { street: 'Hafenstraße 5', postalCode: '20095', city: 'Hamburg', countryCode: 'DE' } },
      { party: 'seller', address: { street: 'Musterweg 1', postalCode: '12345', city: 'Berlin', countryCode: 'at' } },
    ]);
    expect(need<HTMLInputElement>('einvoice-sender-countryCode', root).maxLength).toBe(2);

    valid = true;
    await click(allByTestId('einvoice-select', root)[1]!);
    await waitFor(() => need('einvoice-status', root).textContent === 'Ready to export');
    expect(bridge.calls('query.eInvoiceExport').at(-1)).toEqual({ invoiceId: 'i0' });
    await click(need('einvoice-download', root));
    expect(bridge.calls('core.downloadEInvoice')).toEqual([{ invoiceId: 'i0' }]);
  });

  it('says so without invoices', async () => {
    installBridge({ 'query.eInvoiceExport': () => ({ rows: [], emptyText: 'No invoices yet. Create an invoice first.', selectedId: null, headerStatus: null, detail: null }) });
    const root = show();
    expect((await waitFor(() => byTestId('einvoice-empty', root))).textContent).toBe('No invoices yet. Create an invoice first.');
  });

  it('reads a chosen file on the core, shows it with its check and closes it; refusals are red notices', async () => {
    const read: EInvoiceRead = {
      ok: true,
      format: 'cii',
      formatLabel: 'ZUGFeRD / CII',
      error: null,
      errorMessage: null,
      document: documentView,
      check: validCheck,
    };
    const bridge = installBridge({
      'query.eInvoiceExport': () => exportView(true),
      'query.readEInvoice': ({ content }) =>
        content === '<x/>'
          ? { ok: false, format: 'unknown', formatLabel: null, error: 'UNSUPPORTED_ROOT', errorMessage: 'Unrecognized e-invoice format (expected: UBL Invoice or CII/CrossIndustryInvoice).', document: null, check: null }
          : read,
    });
    const root = show();
    await waitFor(() => byTestId('einvoice-detail', root));
    // The tabs follow the arrow keys.
    await key(need('einvoice-tab-export', root), 'ArrowRight');
    expect(need('einvoice-tab-view', root).getAttribute('aria-selected')).toBe('true');
    expect(document.activeElement).toBe(need('einvoice-tab-view', root));

    await chooseFile(need<HTMLInputElement>('einvoice-file', root), new File(['<x/>'], 'order.xml', { type: 'text/xml' }));
    const error = await waitFor(() => byTestId('einvoice-read-error', root));
    expect(error.textContent).toBe('Unrecognized e-invoice format (expected: UBL Invoice or CII/CrossIndustryInvoice).');

    const huge = new File(['<x/>'], 'huge.xml');
    Object.defineProperty(huge, 'size', { value: 52_428_801 });
    await chooseFile(need<HTMLInputElement>('einvoice-file', root), huge);
    await waitFor(() => need('einvoice-read-error', root).textContent === 'The file is too large (maximum 50 MB).');
    expect(bridge.calls('query.readEInvoice')).toHaveLength(1);

    await chooseFile(need<HTMLInputElement>('einvoice-file', root), new File(['<CrossIndustryInvoice/>'], 'received.xml'));
    await waitFor(() => byTestId('einvoice-received', root));
    expect(bridge.calls('query.readEInvoice').at(-1)).toEqual({ content: '<CrossIndustryInvoice/>' });
    expect(need('einvoice-file-name', root).textContent).toBe('File: received.xml');
    expect(need('einvoice-status', root).textContent).toBe('ZUGFeRD / CII');
    expect(byTestId('einvoice-read-error', root)).toBeNull();
    await click(need('einvoice-close', root));
    expect(byTestId('einvoice-received', root)).toBeNull();
  });
});
