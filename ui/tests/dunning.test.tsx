import { describe, expect, it } from 'vitest';
import type { DunningDetail, DunningView, PluginPanel } from '../src/bridge/bridge';
import { ConfirmHost } from '../src/components/ConfirmHost';
import { NoticeHost } from '../src/components/NoticeHost';
import { DunningPanel } from '../src/plugins/dunning/DunningPanel';
import { allByTestId, byTestId, choose, click, installBridge, mount, need, noticeText, refusal, waitFor } from './helpers';

const panel: PluginPanel = {
  key: 'tallyhour.dunning:dunning',
  pluginId: 'tallyhour.dunning',
  id: 'dunning',
  title: 'Payments',
  view: 'DunningPanel',
  icon: 'bell',
  navHidden: false,
  compact: false,
  wide: true,
  contentLayout: 'workspace',
  guideTopicId: 'dunning',
};

const open = { enabled: true, reason: null };

function detail(invoiceId: string, changes: Partial<DunningDetail> = {}): DunningDetail {
  return {
    invoiceId,
    number: invoiceId === 'i1' ? '2026-001' : '2026-002',
    heading: `Generate reminder – ${invoiceId}`,
    customerName: 'Acme',
    lastDunned: null,
    levels: [
      { value: 1, label: '1. Payment reminder' },
      { value: 2, label: '2. Dunning' },
      { value: 3, label: '3. Final notice' },
    ],
    level: 1,
    rows: [
      { label: 'Overdue', value: '16 days', kind: 'plain' },
      { label: 'Open total', value: '€1,000.00', kind: 'total' },
    ],
    paid: false,
    pdf: open,
    copy: open,
    markSent: open,
    email: { label: 'By email', compose: false, enabled: true, reason: null, href: 'mailto:pay%40acme.test?subject=x&body=y' },
    ...changes,
  };
}

function view(selected: string, level: number | undefined, changes: Partial<DunningView> = {}): DunningView {
  return {
    cards: { open: { amount: '€1,200.00', count: '2 invoice(s)' }, overdue: { amount: '€1,000.00', count: '1 invoice(s)' }, reserve: null },
    rows: ['i1', 'i2'].map((id) => ({
      invoiceId: id,
      number: id,
      line: 'Acme · due Mar 15, 2026 · €1,000.00',
      levelText: null,
      status: id === 'i1' ? 'overdue' : 'notDue',
      statusText: id === 'i1' ? '16 days overdue' : 'not due',
      selected: id === selected,
    })),
    offset: 0,
    rowCount: 2,
    emptyText: null,
    detail: detail(selected, { level: level ?? 1 }),
    settings: { interestRatePa: 9, gracePeriodDays: 0, includeFlatFee: false, flatFee: 40, reminderDeadlineDays: 14, reservePercent: 30 },
    ...changes,
  };
}

function show(params: Record<string, unknown> = {}) {
  return mount(
    <>
      <DunningPanel panel={panel} params={params} />
      <NoticeHost />
      <ConfirmHost />
    </>,
  );
}

describe('payments panel', () => {
  it('selects the invoice it was opened for, and forgets the chosen level on another selection', async () => {
    const bridge = installBridge({
      'query.dunning': ({ invoiceId, level }) => view((invoiceId as string | undefined) ?? 'i1', level as number | undefined),
    });
    const root = show({ invoiceId: 'i2' });
    await waitFor(() => byTestId('dunning-detail', root));
    expect(bridge.calls('query.dunning')[0]).toMatchObject({ invoiceId: 'i2' });
    expect(byTestId('dunning-reserve', root)).toBeNull();
    // Without a mail plugin the e-mail action is the mail program's link.
    expect(need<HTMLAnchorElement>('dunning-mail-link', root).getAttribute('href')).toBe('mailto:pay%40acme.test?subject=x&body=y');
    await choose(need<HTMLSelectElement>('dunning-level', root), '3');
    await waitFor(() => bridge.calls('query.dunning').at(-1)?.level === 3);
    await click(allByTestId('dunning-row', root)[0]!);
    await waitFor(() => bridge.calls('query.dunning').at(-1)?.invoiceId === 'i1');
    expect(bridge.calls('query.dunning').at(-1)).not.toHaveProperty('level');
    expect(allByTestId('dunning-row', root)[0]!.getAttribute('aria-pressed')).toBe('true');
  });

  it('shows why the actions are locked', async () => {
    const locked = { enabled: false, reason: 'Locked: this invoice is tracked as paid.' };
    installBridge({
      'query.dunning': () =>
        view('i1', 1, { detail: detail('i1', { paid: true, pdf: locked, copy: locked, markSent: locked, email: { ...detail('i1').email, ...locked } }) }),
    });
    const root = show();
    await waitFor(() => byTestId('dunning-detail', root));
    expect(need<HTMLButtonElement>('dunning-pdf', root).disabled).toBe(true);
    expect(need<HTMLButtonElement>('dunning-email', root).disabled).toBe(true);
    expect(need('dunning-action-reason', root).textContent).toBe('Locked: this invoice is tracked as paid.');
    expect(need('dunning-toggle-paid', root).textContent).toBe('Mark as open');
  });

  it('hands a compose over and falls back to the mail-program link when it is refused', async () => {
    const bridge = installBridge({
      'query.dunning': () => view('i1', 2, { detail: detail('i1', { level: 2, email: { ...detail('i1').email, label: 'Send by email', compose: true } }) }),
      'core.dunningEmail': () => ({ composed: false, href: 'mailto:pay%40acme.test?subject=s&body=b' }),
    });
    const root = show();
    await click(await waitFor(() => byTestId('dunning-email', root)));
    await waitFor(() => byTestId('dunning-mail-link', root));
    expect(need<HTMLAnchorElement>('dunning-mail-link', root).getAttribute('href')).toBe('mailto:pay%40acme.test?subject=s&body=b');
    expect(bridge.calls('core.dunningEmail')).toEqual([{ invoiceId: 'i1', level: 2 }]);
  });

  it('marks as sent and paid with their notices, after confirming the payment', async () => {
    const bridge = installBridge({
      'query.dunning': ({ level }) => view('i1', level as number | undefined),
      'core.dunningRecordReminder': ({ level }) => `Level ${String(level)} reminder for invoice 2026-001 recorded.`,
      'core.dunningSetPaid': () => 'Invoice 2026-001 marked as paid.',
      'core.dunningLetterPdf': () => {
        throw refusal('pdfFailed', 'The PDF could not be created.');
      },
    });
    const root = show();
    await choose(await waitFor(() => byTestId<HTMLSelectElement>('dunning-level', root)), '2');
    await waitFor(() => bridge.calls('query.dunning').at(-1)?.level === 2);
    await click(need('dunning-mark-sent', root));
    await waitFor(() => noticeText() === 'Level 2 reminder for invoice 2026-001 recorded.');
    await waitFor(() => !('level' in (bridge.calls('query.dunning').at(-1) ?? {})));

    await click(need('dunning-toggle-paid', root));
    await waitFor(() => byTestId('confirm-dialog'));
    expect(document.body.textContent).toContain('Invoice 2026-001 will be tracked as paid in dunning.');
    await click(need('confirm-ok'));
    await waitFor(() => noticeText() === 'Invoice 2026-001 marked as paid.');
    expect(bridge.calls('core.dunningSetPaid')).toEqual([{ invoiceId: 'i1', paid: true }]);

    await click(need('dunning-pdf', root));
    await waitFor(() => noticeText() === 'The PDF could not be created.');
  });

  it('stores a changed setting and shows what the core made of it; the fee field follows the switch', async () => {
    const bridge = installBridge({
      'query.dunning': () => view('i1', undefined),
      'core.dunningSaveSettings': ({ settings }) => ({ ...(settings as object), interestRatePa: 9 }),
    });
    const root = show();
    const rate = await waitFor(() => byTestId<HTMLInputElement>('dunning-interestRatePa', root));
    expect(byTestId('dunning-flatFee', root)).toBeNull();
    rate.value = '-4';
    rate.dispatchEvent(new Event('input', { bubbles: true }));
    rate.dispatchEvent(new Event('change', { bubbles: true }));
    await waitFor(() => bridge.calls('core.dunningSaveSettings').length === 1);
    expect(bridge.calls('core.dunningSaveSettings')[0]).toMatchObject({ settings: { interestRatePa: -4, flatFee: 40 } });
    await waitFor(() => need<HTMLInputElement>('dunning-interestRatePa', root).value === '9');
  });

  it('lists the customers with their rating on the second tab', async () => {
    installBridge({
      'query.dunning': () => view('i1', undefined),
      'query.dunningCustomers': () => ({
        rows: [
          {
            customerId: 'c1',
            name: 'Acme',
            counts: '0 paid · 1 open',
            open: '€250.00',
            overdue: '€250.00 of it overdue (up to 20 days)',
            paymentTime: '–',
            delay: '–',
            onTime: '–',
            effectiveRate: '€100.00',
            nominalRate: 'nominal €80.00',
            rating: 'alert',
            ratingText: 'poor',
          },
        ],
        emptyText: null,
      }),
    });
    const root = show();
    await click(await waitFor(() => byTestId('dunning-tab-customers', root)));
    const row = await waitFor(() => byTestId('dunning-customer-row', root));
    expect(row.textContent).toContain('€250.00 of it overdue (up to 20 days)');
    expect(need('dunning-rating', root).textContent).toBe('poor');
    expect(need('dunning-tab-customers', root).getAttribute('aria-pressed')).toBe('true');
  });
});
