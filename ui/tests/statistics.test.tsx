import { describe, expect, it, vi } from 'vitest';
import type { RevenueGauge, RevenueWidget, StatisticsView } from '../src/bridge/bridge';
import { invoiceOverview } from '../src/invoices/state';
import { SmallBusinessGaugePanel } from '../src/plugins/small-business/SmallBusinessGaugePanel';
import { SmallBusinessHeaderStatus } from '../src/plugins/small-business/SmallBusinessHeaderStatus';
import { activePluginPanel } from '../src/plugins/state';
import { settingsOpen, settingsSection } from '../src/services/app-state';
import { StatisticsDashboard } from '../src/statistics/StatisticsDashboard';
import { allByTestId, byTestId, choose, click, installBridge, mount, need, waitFor } from './helpers';

const choice = (value: string, label = value) => ({ value, label });
const filter: StatisticsView['filterBar']['filter'] = {
  period: 'month',
  from: '2026-06-01',
  to: '2026-06-17',
  projectId: 'all',
  customerId: 'all',
  activityId: 'all',
  status: 'all',
  trendMode: 'time',
  expanded: [],
};

function statistics(changes: Partial<StatisticsView> = {}, applied: Partial<typeof filter> = {}): StatisticsView {
  const rows = Array.from({ length: applied.expanded?.length ? 6 : 5 }, (_, index) => ({
    key: `p${index}`,
    label: `Project ${index}`,
    value: '1.00 h',
    percent: 17,
    customerId: null,
  }));
  return {
    filterBar: {
      filter: { ...filter, ...applied },
      reset: filter,
      choices: { periods: [choice('month'), choice('all'), choice('custom')], projects: [choice('all')], customers: [choice('all'), choice('none')], activities: [choice('all')], statuses: [choice('all'), choice('open'), choice('invoiced')] },
    },
    emptyText: null,
    figures: [{ id: 'tracked', label: 'Tracked time', value: '6.00 h', hint: null }],
    warnings: ['1 entries in projects without an hourly rate'],
    trend: {
      mode: applied.trendMode ?? 'time',
      modes: [choice('time', 'Tracked time'), choice('revenue', 'Invoiced revenue')],
      title: 'Tracked time',
      unit: 'day',
      bars: [
        { label: '01.06.', tooltip: '01.06. · 2.00 h · €0.00', segments: [{ kind: 'invoiced', percent: 50 }, { kind: 'open', percent: 50 }] },
        { label: '02.06.', tooltip: '02.06. · 1.00 h · €80.00', segments: [{ kind: 'invoiced', percent: 0 }, { kind: 'open', percent: 50 }] },
      ],
      legend: [{ kind: 'open', label: 'Open' }, { kind: 'invoiced', label: 'Invoiced' }],
      emptyText: null,
    },
    rankings: [
      { id: 'projectsByTime', title: 'Top projects by time', rows, toggle: { expanded: Boolean(applied.expanded?.length), label: applied.expanded?.length ? 'Show less' : 'Show all (6)' }, emptyText: null },
      { id: 'customersByRevenue', title: 'Top customers by revenue', rows: [{ key: 'acme', label: 'ACME', value: '€80.00', percent: 100, customerId: 'acme' }], toggle: null, emptyText: null },
    ],
    ...changes,
  };
}

describe('statistics window', () => {
  it('draws the chart as an image with a focusable text per bar, and sends the mode and the opened ranking', async () => {
    const bridge = installBridge({ 'query.statistics': ({ filter: sent }) => statistics({}, sent as Partial<typeof filter>) });
    const root = mount(<StatisticsDashboard onClose={() => {}} />);
    const chart = await waitFor(() => byTestId('statistics-chart', root));
    expect(chart.getAttribute('role')).toBe('img');
    expect(chart.querySelector('title')?.textContent).toBe('Tracked time');
    const bars = allByTestId('statistics-bar', root);
    expect(bars.map((bar) => bar.getAttribute('aria-label'))).toEqual(['01.06. · 2.00 h · €0.00', '02.06. · 1.00 h · €80.00']);
    expect(bars.every((bar) => bar.getAttribute('tabindex') === '0')).toBe(true);
    expect(need('statistics-legend', root).textContent).toBe('OpenInvoiced');
    expect(need('statistics-warnings', root).textContent).toContain('without an hourly rate');

    await click(need('statistics-mode-revenue', root));
    await waitFor(() => (bridge.calls('query.statistics').at(-1)?.filter as typeof filter).trendMode === 'revenue');
    await click(need('statistics-ranking-projectsByTime-toggle', root));
    await waitFor(() => (bridge.calls('query.statistics').at(-1)?.filter as typeof filter).expanded?.includes('projectsByTime'));
    await waitFor(() => need('statistics-ranking-projectsByTime-toggle', root).textContent === 'Show less');
    expect(need('statistics-ranking-projectsByTime', root).querySelectorAll('li')).toHaveLength(6);
    // The revenue mode stays chosen while the ranking opens.
    expect((bridge.calls('query.statistics').at(-1)?.filter as typeof filter).trendMode).toBe('revenue');
  });

  it('shows only the empty text while nothing counts, and sends the period', async () => {
    const bridge = installBridge({ 'query.statistics': () => statistics({ emptyText: 'Once time entries or invoices exist, the evaluation appears here.' }) });
    const root = mount(<StatisticsDashboard onClose={() => {}} />);
    expect((await waitFor(() => byTestId('statistics-empty', root))).textContent).toBe('Once time entries or invoices exist, the evaluation appears here.');
    expect(byTestId('statistics-figures', root)).toBeNull();
    await choose(need<HTMLSelectElement>('statistics-period', root), 'all');
    await waitFor(() => (bridge.calls('query.statistics').at(-1)?.filter as typeof filter).period === 'all');
  });

  it('opens a customer from the revenue ranking', async () => {
    installBridge({ 'query.statistics': () => statistics() });
    const onClose = vi.fn();
    const root = mount(<StatisticsDashboard onClose={onClose} />);
    const link = await waitFor(() => root.querySelector<HTMLButtonElement>('[aria-label="Open customer ACME"]'));
    await click(link);
    expect(onClose).toHaveBeenCalled();
    expect(settingsSection.value).toBe('customers');
    expect(settingsOpen.value).toBe(true);
  });
});

const gaugeWidget: RevenueWidget = {
  form: 'gauge',
  caption: 'Revenue status',
  first: '80%',
  second: '4%',
  bar: [{ kind: 'invoiced', percent: 80 }, { kind: 'open', percent: 4 }],
  tone: 'warning',
  label: 'Revenue status: €20,000.00 / €25,000.00 (80%); plus 4 % from open time entries (forecast)',
  opens: 'gauge',
};

describe('revenue gauge', () => {
  it('the widget opens where the core says', async () => {
    const cases: [RevenueWidget['opens'], () => boolean][] = [
      ['dunning', () => activePluginPanel.value?.key === 'tallyhour.dunning:dunning'],
      ['invoices', () => invoiceOverview.value !== null],
    ];
    for (const [opens, opened] of cases) {
      installBridge({ 'query.revenueWidget': () => ({ ...gaugeWidget, form: 'annual', opens }) });
      const root = mount(<SmallBusinessHeaderStatus widget={{ key: 'k', pluginId: 'tallyhour.smallBusiness', id: 'status', view: 'SmallBusinessHeaderStatus', panelId: 'gauge', placement: 'beside-logo', order: 0 }} />);
      await click(await waitFor(() => byTestId('revenue-widget', root)));
      expect(opened()).toBe(true);
    }
    installBridge({ 'query.revenueWidget': () => gaugeWidget });
    const openPanel = vi.fn();
    const root = mount(<SmallBusinessHeaderStatus widget={{ key: 'k', pluginId: 'tallyhour.smallBusiness', id: 'status', view: 'SmallBusinessHeaderStatus', panelId: 'gauge', placement: 'beside-logo', order: 0 }} openPanel={openPanel} />);
    const button = await waitFor(() => byTestId('revenue-widget', root));
    expect(button.getAttribute('aria-label')).toBe(gaugeWidget.label);
    await click(button);
    expect(openPanel).toHaveBeenCalled();
  });

  it('the panel shows the inactive text alone, else the cards with the bar labelled', async () => {
    const inactive: RevenueGauge = { inactiveText: 'The revenue gauge is only active in small-business mode.', status: null, previousYear: null, calculation: null, disclaimer: null };
    installBridge({ 'query.revenueGauge': () => inactive });
    let root = mount(<SmallBusinessGaugePanel />);
    expect((await waitFor(() => byTestId('revenue-inactive', root))).textContent).toBe(inactive.inactiveText);
    expect(byTestId('revenue-status', root)).toBeNull();

    installBridge({
      'query.revenueGauge': (): RevenueGauge => ({
        inactiveText: null,
        status: {
          title: 'Revenue status 2026',
          used: '€20,000.00 of €25,000.00',
          percent: '80%',
          bar: gaugeWidget.bar,
          tickPercent: 80,
          barLabel: '€20,000.00 / €25,000.00 (80%)',
          status: 'approaching',
          tone: 'warning',
          statusTitle: 'You are approaching the revenue threshold.',
          statusNote: 'Only €5,000.00 left until the €25,000.00 threshold.',
          noRevenue: null,
          projected: null,
          breakdown: [{ label: 'Invoiced', value: '€20,000.00' }],
          estimates: null,
        },
        previousYear: { title: 'Prior-year turnover 2025', amount: '€0.00', note: 'Relevant for assessing the current year.', warning: null },
        calculation: { title: 'How this is calculated', rows: [], outside: 'Income earned outside this app is not included in this calculation.', incomplete: 'Billable time entries without an hourly rate: 1.' },
        disclaimer: 'Not a substitute for tax advice.',
      }),
    });
    root = mount(<SmallBusinessGaugePanel />);
    const bar = await waitFor(() => byTestId('revenue-bar', root));
    expect(bar.getAttribute('role')).toBe('img');
    expect(bar.getAttribute('aria-label')).toBe('€20,000.00 / €25,000.00 (80%)');
    expect(need('revenue-message', root).textContent).toContain('Only €5,000.00 left');
    expect(need('revenue-incomplete', root).textContent).toContain('without an hourly rate');
  });
});
