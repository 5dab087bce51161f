import { describe, expect, it } from 'vitest';
import type { ExpensesView, PluginPanel } from '../src/bridge/bridge';
import { ConfirmHost } from '../src/components/ConfirmHost';
import { NoticeHost } from '../src/components/NoticeHost';
import { ExpensesPanel } from '../src/plugins/expenses/ExpensesPanel';
import { allByTestId, byTestId, choose, click, installBridge, mount, need, noticeText, refusal, typeInto, waitFor } from './helpers';

const panel: PluginPanel = {
  key: 'tallyhour.expenses:expenses',
  pluginId: 'tallyhour.expenses',
  id: 'expenses',
  title: 'Expenses',
  view: 'ExpensesPanel',
  icon: 'receipt',
  navHidden: false,
  compact: false,
  wide: true,
  contentLayout: 'workspace',
  guideTopicId: 'expenses',
};

const form: ExpensesView['form'] = {
  today: '2026-02-15',
  projectId: 'p1',
  projects: [{ id: 'p1', name: 'Website' }],
  currencySymbol: '€',
  descriptionLimit: 200,
};

const empty: ExpensesView = {
  hasExpenses: false,
  period: 'all',
  selection: 'all',
  filtered: false,
  choices: { customers: [], projects: [] },
  figures: { count: 0, total: '€0.00', refundableTotal: '€0.00' },
  lines: [],
  offset: 0,
  lineCount: 0,
  byProject: [],
  emptyText: 'No expenses recorded yet.',
  form,
};

const listed: ExpensesView = {
  ...empty,
  hasExpenses: true,
  choices: { customers: [{ value: 'customer:c1', label: 'ACME' }], projects: [{ value: 'project:p1', label: 'Website' }] },
  figures: { count: 1, total: '€38.70', refundableTotal: '€38.70' },
  lines: [
    { month: { key: '2026-02', label: 'February 2026', sum: '€38.70' }, expense: null },
    {
      month: null,
      expense: { id: 'e1', date: 'Feb 3, 2026', description: 'Train', quantity: '3 × €12.90', project: 'Website', customer: 'ACME', amount: '€38.70', refundable: 'Yes' },
    },
  ],
  offset: 0,
  lineCount: 2,
  byProject: [{ label: 'Website', amount: '€38.70', percent: 100 }],
  emptyText: null,
};

function show() {
  return mount(
    <>
      <ExpensesPanel panel={panel} params={{}} />
      <NoticeHost />
      <ConfirmHost />
    </>,
  );
}

describe('expenses panel', () => {
  it('adds an expense with the form defaults, then resets the form', async () => {
    const bridge = installBridge({ 'query.expenses': () => empty, 'core.addExpense': () => null });
    const root = show();
    await waitFor(() => byTestId('expenses-empty', root));
    expect(byTestId('expenses-filters', root)).toBeNull();
    expect(root.querySelector('label[for="expense-amount"]')?.textContent).toBe('Amount (€)');
    await typeInto(need<HTMLInputElement>('expense-amount', root), '12,90');
    await typeInto(need<HTMLInputElement>('expense-quantity', root), '3');
    await typeInto(need<HTMLInputElement>('expense-description', root), 'Train');
    await click(need('expense-submit', root));
    await waitFor(() => noticeText() === 'Expense recorded.');
    expect(bridge.calls('core.addExpense')).toEqual([
      { date: '2026-02-15', projectId: 'p1', amount: '12,90', quantity: '3', description: 'Train', refundable: true },
    ]);
    expect(need<HTMLInputElement>('expense-amount', root).value).toBe('');
    expect(need<HTMLInputElement>('expense-quantity', root).value).toBe('1');
  });

  it('shows a refused field in the form and keeps the input; other failures are notices', async () => {
    let answer = refusal('INVALID_AMOUNT', 'Please enter a valid amount.');
    installBridge({
      'query.expenses': () => empty,
      'core.addExpense': () => {
        throw answer;
      },
    });
    const root = show();
    await waitFor(() => byTestId('expense-amount', root));
    await typeInto(need<HTMLInputElement>('expense-amount', root), 'abc');
    await click(need('expense-submit', root));
    const error = await waitFor(() => byTestId('expense-form-error', root));
    expect(error.textContent).toBe('Please enter a valid amount.');
    expect(error.getAttribute('role')).toBe('alert');
    expect(noticeText()).toBeNull();

    answer = refusal('storageWriteFailed', 'The data could not be saved.');
    await click(need('expense-submit', root));
    await waitFor(() => noticeText() === 'The data could not be saved.');
    expect(need<HTMLInputElement>('expense-amount', root).value).toBe('abc');
  });

  it('filters, resets and deletes after confirmation', async () => {
    const bridge = installBridge({
      'query.expenses': ({ period, selection }) => ({ ...listed, period, selection, filtered: period !== 'all' || selection !== 'all' }),
      'core.deleteExpense': () => true,
    });
    const root = show();
    await waitFor(() => allByTestId('expense-row', root).length === 1);
    expect(need('expenses-total', root).textContent).toBe('€38.70');
    expect(root.querySelector('[data-testid="expense-row"]')?.textContent).toContain('3 × €12.90');
    expect(need('expenses-month', root).textContent).toBe('February 2026€38.70');
    expect(byTestId('expenses-reset', root)).toBeNull();

    await choose(need<HTMLSelectElement>('expenses-period', root), 'quarter');
    await choose(need<HTMLSelectElement>('expenses-selection', root), 'customer:c1');
    await waitFor(() => byTestId('expenses-reset', root));
    expect(bridge.calls('query.expenses').at(-1)).toMatchObject({ period: 'quarter', selection: 'customer:c1', offset: 0 });
    await click(need('expenses-reset', root));
    await waitFor(() => byTestId('expenses-reset', root) === null);
    expect(bridge.calls('query.expenses').at(-1)).toMatchObject({ period: 'all', selection: 'all', offset: 0 });

    await click(need('expense-delete', root));
    await waitFor(() => byTestId('confirm-dialog'));
    expect(document.body.textContent).toContain('Permanently delete this expense? This action cannot be undone.');
    await click(need('confirm-ok'));
    await waitFor(() => noticeText() === 'Expense deleted.');
    expect(bridge.calls('core.deleteExpense')).toEqual([{ expenseId: 'e1' }]);
  });
});
