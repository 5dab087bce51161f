import { describe, expect, it } from 'vitest';
import type { ConsistencyGroup, ConsistencyRow, ConsistencyView, PluginPanel } from '../src/bridge/bridge';
import { NoticeHost } from '../src/components/NoticeHost';
import { ConsistencyCheckPanel } from '../src/plugins/consistency-check/ConsistencyCheckPanel';
import { allByTestId, byTestId, click, installBridge, mount, need, noticeText, refusal, typeInto, waitFor } from './helpers';

const panel: PluginPanel = {
  key: 'tallyhour.consistency-check:consistency',
  pluginId: 'tallyhour.consistency-check',
  id: 'consistency',
  title: 'Data quality',
  view: 'ConsistencyCheckPanel',
  icon: 'seal-check',
  navHidden: false,
  compact: false,
  wide: true,
  contentLayout: 'workspace',
  guideTopicId: 'dataQuality',
};

const emailRow: ConsistencyRow = {
  id: 'customer.invalid-email:c1',
  label: 'Acme',
  dismissed: false,
  start: null,
  end: null,
  count: null,
  lines: [],
  fix: { kind: 'email', value: 'acme.test', placeholder: 'name@example.com', choices: [] },
  fixRefusal: null,
};

// 2026-03-02 09:00 and 11:00 in the tests' time zone.
const nine = new Date(2026, 2, 2, 9, 0).getTime();
const eleven = new Date(2026, 2, 2, 11, 0).getTime();

const overlapRow: ConsistencyRow = {
  id: 'entry.overlap:e1+e2',
  label: 'Web / App',
  dismissed: false,
  start: nine,
  end: eleven,
  count: 2,
  lines: [
    { start: nine, end: nine + 5_400_000, text: 'Web · Design · Homepage' },
    { start: nine + 3_600_000, end: eleven, text: 'App · no activity' },
  ],
  fix: null,
  fixRefusal: null,
};

function group(rule: string, severity: ConsistencyGroup['severity'], rows: ConsistencyRow[], more: Partial<ConsistencyGroup> = {}): ConsistencyGroup {
  return {
    rule,
    category: 'customers',
    severity,
    severityLabel: severity === 'error' ? 'Error' : 'Warning',
    title: rule,
    explanation: `${rule} explained`,
    action: `${rule} action`,
    count: rows.length,
    open: true,
    canDismiss: false,
    findings: rows,
    more: 0,
    ...more,
  };
}

function viewOf(groups: ConsistencyGroup[], changes: Partial<ConsistencyView> = {}): ConsistencyView {
  return {
    running: false,
    checked: true,
    lastRunAt: nine,
    settings: { notifyOnStartup: true, overlapScope: 'all' },
    category: 'all',
    severity: null,
    showDismissed: false,
    counts: { error: 1, warning: 3, tip: 0, total: 4, dismissed: 0 },
    categories: [
      { id: 'all', label: 'All findings', count: 4 },
      { id: 'customers', label: 'Customers', count: 1 },
      { id: 'entries', label: 'Time entries', count: 3 },
    ],
    head: { title: 'All findings', summary: `4 findings in ${groups.length} groups` },
    groups,
    empty: null,
    ...changes,
  };
}

const duplicates = group('customer.duplicate-name', 'warning', [], { count: 2, open: false, canDismiss: true, more: 0 });
const checked = viewOf([group('customer.invalid-email', 'error', [emailRow]), duplicates, group('entry.overlap', 'warning', [overlapRow])]);

function show() {
  return mount(
    <>
      <ConsistencyCheckPanel panel={panel} params={{}} />
      <NoticeHost />
    </>,
  );
}

describe('data quality panel', () => {
  it('checks on opening and asks again until the worker has answered', async () => {
    let queries = 0;
    const bridge = installBridge({
      'core.runConsistencyCheck': () => null,
      'query.consistency': () => (++queries < 3 ? viewOf([], { running: true, checked: false }) : checked),
      'query.consistencyFixValid': () => true,
    });
    const root = show();
    const run = await waitFor(() => byTestId<HTMLButtonElement>('consistency-run', root));
    expect(run.disabled).toBe(true);
    expect(run.textContent).toBe('Checking …');
    await waitFor(() => allByTestId('consistency-group', root).length === 3, 2000);
    expect(bridge.calls('core.runConsistencyCheck')).toHaveLength(1);
    expect(need<HTMLButtonElement>('consistency-run', root).disabled).toBe(false);
    expect(need('consistency-run', root).textContent).toBe('Run again');
    await click(need('consistency-run', root));
    expect(bridge.calls('core.runConsistencyCheck')).toHaveLength(2);
  });

  it('saves a fix only while the core accepts the value, and shows its answer', async () => {
    let answer: unknown = null;
    const bridge = installBridge({
      'core.runConsistencyCheck': () => null,
      'query.consistency': () => checked,
      'query.consistencyFixValid': ({ value }) => typeof value === 'string' && value.includes('@'),
      'core.applyConsistencyFix': () => {
        if (answer) throw answer;
        return null;
      },
    });
    const root = show();
    const input = await waitFor(() => byTestId<HTMLInputElement>('consistency-fix-input', root));
    expect(input.value).toBe('acme.test');
    expect(input.placeholder).toBe('name@example.com');
    const save = need<HTMLButtonElement>('consistency-fix-save', root);
    await waitFor(() => bridge.calls('query.consistencyFixValid').length > 0);
    expect(save.disabled).toBe(true);
    await typeInto(input, 'ap@acme.test');
    await waitFor(() => !save.disabled);
    await click(save);
    await waitFor(() => noticeText() === 'Correction saved.');
    expect(bridge.calls('core.applyConsistencyFix')).toEqual([{ findingId: 'customer.invalid-email:c1', value: 'ap@acme.test' }]);

    answer = refusal('entryInvoicedLocked', 'Invoiced entries are locked.');
    await click(save);
    await waitFor(() => noticeText() === 'Invoiced entries are locked.');
    answer = refusal('storage', '');
    await click(save);
    await waitFor(() => noticeText() === 'Could not save the correction.');
  });

  it('dismisses a group and takes it back with Undo', async () => {
    const bridge = installBridge({
      'core.runConsistencyCheck': () => null,
      'query.consistency': () => checked,
      'query.consistencyFixValid': () => false,
      'core.dismissConsistencyFindings': () => 2,
      'core.restoreConsistencyFindings': () => 2,
    });
    const root = show();
    await click(await waitFor(() => byTestId('consistency-dismiss-group', root)));
    await waitFor(() => noticeText() === '2 findings dismissed.');
    expect(bridge.calls('core.dismissConsistencyFindings')).toEqual([{ rule: 'customer.duplicate-name' }]);
    await click(need('notice-action'));
    await waitFor(() => noticeText() === '2 finding(s) restored.');
    expect(bridge.calls('core.restoreConsistencyFindings')).toEqual([{}]);
  });

  it('filters by severity and category, opens groups and shows overlaps in the calendar', async () => {
    const bridge = installBridge({
      'core.runConsistencyCheck': () => null,
      'query.consistency': (args) => viewOf(checked.groups.map((g) => (args.open && (args.open as Record<string, number>)[g.rule] ? { ...g, open: true } : g))),
      'query.consistencyFixValid': () => false,
      'core.showConsistencyInCalendar': () => null,
      'core.setConsistencySettings': () => null,
    });
    const root = show();
    const errors = await waitFor(() => byTestId('consistency-severity-error', root));
    await click(errors);
    expect(errors.getAttribute('aria-pressed')).toBe('true');
    expect(bridge.calls('query.consistency').at(-1)).toMatchObject({ severity: 'error' });
    await click(errors);
    expect(bridge.calls('query.consistency').at(-1)).toMatchObject({ severity: '' });
    await click(need('consistency-category-entries', root));
    expect(bridge.calls('query.consistency').at(-1)).toMatchObject({ category: 'entries' });

    const toggle = need('consistency-group-toggle', root);
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    await click(need('consistency-expand', root));
    expect(bridge.calls('query.consistency').at(-1)).toMatchObject({ open: { 'customer.duplicate-name': 50 } });
    await waitFor(() => need('consistency-group-toggle', root).getAttribute('aria-expanded') === 'true');

    const overlap = allByTestId('consistency-row', root).find((row) => row.dataset.finding === overlapRow.id)!;
    expect(overlap.textContent).toContain('09:00–11:00 · 2 entries');
    expect(overlap.textContent).toContain('09:00–10:30 · Web · Design · Homepage');
    await click(need('consistency-show-calendar', overlap));
    expect(bridge.calls('core.showConsistencyInCalendar')).toEqual([{ findingId: overlapRow.id }]);

    const scope = need<HTMLSelectElement>('consistency-overlap-scope', root);
    scope.value = 'project';
    scope.dispatchEvent(new Event('change', { bubbles: true }));
    await waitFor(() => bridge.calls('core.setConsistencySettings').length === 1);
    expect(bridge.calls('core.setConsistencySettings')).toEqual([{ overlapScope: 'project' }]);
  });

  it('says so when nothing is found', async () => {
    installBridge({
      'core.runConsistencyCheck': () => null,
      'query.consistency': () =>
        viewOf([], {
          counts: { error: 0, warning: 0, tip: 0, total: 0, dismissed: 0 },
          empty: { title: 'No data issues found', text: 'The checked projects, time entries and company data are complete.' },
        }),
    });
    const root = show();
    const empty = await waitFor(() => byTestId('consistency-empty', root));
    expect(empty.textContent).toBe('No data issues foundThe checked projects, time entries and company data are complete.');
  });
});
