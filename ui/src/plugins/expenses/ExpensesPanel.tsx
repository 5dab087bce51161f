import { useState } from 'preact/hooks';
import { invoke, toBridgeError, type ExpenseRow, type ExpensesView } from '../../bridge/bridge';
import { spacers, usePageWindow } from '../../entries/row-window';
import { SelectField, SwitchField, TextField } from '../../components/fields';
import { Icon } from '../../components/Icon';
import { t } from '../../i18n/i18n';
import { confirm } from '../../services/confirm';
import { guard, refusalMessage } from '../../services/guard';
import { notify } from '../../services/notices';
import { useView } from '../../services/views';
import type { PluginPanelProps } from '../views';

const periods = [
  ['month', 'expenses.periodMonth'],
  ['quarter', 'expenses.periodQuarter'],
  ['year', 'expenses.periodYear'],
  ['all', 'expenses.periodAll'],
] as const;

/** Refusals of the add form shown beside its fields; anything else is a notice and keeps the input. */
const formErrors: Record<string, string> = {
  INVALID_AMOUNT: 'expenses.invalidAmount',
  DESCRIPTION_REQUIRED: 'expenses.descriptionRequired',
  DESCRIPTION_TOO_LONG: 'expenses.descriptionTooLong',
};

interface Draft {
  date: string;
  projectId: string;
  amount: string;
  quantity: string;
  description: string;
  refundable: boolean;
}

function freshDraft(form: ExpensesView['form']): Draft {
  return { date: form.today, projectId: form.projectId ?? '', amount: '', quantity: '1', description: '', refundable: true };
}

function ExpenseForm({ form }: { form: ExpensesView['form'] }) {
  const [draft, setDraft] = useState<Draft>(() => freshDraft(form));
  const [error, setError] = useState<string | null>(null);
  const edit = (changes: Partial<Draft>) => setDraft((old) => ({ ...old, ...changes }));

  const submit = async (event: Event) => {
    event.preventDefault();
    try {
      await invoke('core.addExpense', draft);
    } catch (reason) {
      const refusal = toBridgeError(reason);
      const key = formErrors[refusal.code];
      if (key) setError(refusal.message || t(key));
      else notify.error(refusalMessage(reason));
      return;
    }
    setError(null);
    setDraft(freshDraft(form));
    notify.success(t('expenses.recorded'));
  };

  return (
    <form class="expenses-form card" onSubmit={(event) => void submit(event)} data-testid="expense-form" aria-labelledby="expense-form-title">
      <h3 id="expense-form-title">{t('expenses.addExpense')}</h3>
      <TextField id="expense-date" label={t('expenses.date')} type="date" value={draft.date} onInput={(date) => edit({ date })} />
      <SelectField
        id="expense-project"
        label={t('expenses.project')}
        value={draft.projectId}
        options={[{ value: '', label: t('expenses.noProject') }, ...form.projects.map((p) => ({ value: p.id, label: p.name }))]}
        onChange={(projectId) => edit({ projectId })}
      />
      <TextField
        id="expense-amount"
        label={`${t('expenses.amount')} (${form.currencySymbol})`}
        inputMode="decimal"
        value={draft.amount}
        placeholder={t('expenses.amountPlaceholder')}
        onInput={(amount) => edit({ amount })}
      />
      <TextField id="expense-quantity" label={t('expenses.quantity')} inputMode="decimal" value={draft.quantity} onInput={(quantity) => edit({ quantity })} />
      <TextField
        id="expense-description"
        label={t('expenses.designation')}
        value={draft.description}
        maxLength={form.descriptionLimit}
        placeholder={t('expenses.designationPlaceholder')}
        onInput={(description) => edit({ description })}
      />
      <SwitchField id="expense-refundable" label={t('expenses.refundable')} checked={draft.refundable} onChange={(refundable) => edit({ refundable })} />
      {error && (
        <p class="form-error" role="alert" data-testid="expense-form-error">
          {error}
        </p>
      )}
      <button type="submit" class="button button-primary" data-testid="expense-submit">
        <Icon name="plus" />
        <span>{t('expenses.addExpense')}</span>
      </button>
    </form>
  );
}

function Filters({ view, setPeriod, setSelection }: { view: ExpensesView; setPeriod: (p: string) => void; setSelection: (s: string) => void }) {
  return (
    <div class="expenses-filters" data-testid="expenses-filters">
      <SelectField
        id="expenses-period"
        label={t('expenses.period')}
        value={view.period}
        options={periods.map(([value, key]) => ({ value, label: t(key) }))}
        onChange={(value) => setPeriod(value)}
      />
      <div class="field">
        <label for="expenses-selection">{t('expenses.selection')}</label>
        <select id="expenses-selection" class="input" value={view.selection} data-testid="expenses-selection" onChange={(event) => setSelection(event.currentTarget.value)}>
          <option value="all">{t('expenses.selectionAll')}</option>
          <optgroup label={t('expenses.customers')}>
            {view.choices.customers.map((choice) => (
              <option key={choice.value} value={choice.value}>
                {choice.label}
              </option>
            ))}
          </optgroup>
          <optgroup label={t('expenses.projects')}>
            {view.choices.projects.map((choice) => (
              <option key={choice.value} value={choice.value}>
                {choice.label}
              </option>
            ))}
          </optgroup>
        </select>
      </div>
      {view.filtered && (
        <button
          type="button"
          class="button"
          data-testid="expenses-reset"
          onClick={() => {
            setPeriod('all');
            setSelection('all');
          }}
        >
          {t('expenses.reset')}
        </button>
      )}
    </div>
  );
}

function ExpenseRowView({ row, onDelete }: { row: ExpenseRow; onDelete: (id: string) => void }) {
  return (
    <tr data-row-key data-testid="expense-row">
      <td>{row.date}</td>
      <td>
        {row.description}
        {row.quantity && <div class="hint">{row.quantity}</div>}
      </td>
      <td>
        {row.project}
        {row.customer && <div class="hint">{row.customer}</div>}
      </td>
      <td data-testid="expense-line-amount">{row.amount}</td>
      <td>{row.refundable}</td>
      <td>
        <button
          type="button"
          class="button button-icon"
          aria-label={`${t('expenses.deleteTitle')}: ${row.description}`}
          title={t('expenses.deleteTitle')}
          onClick={() => onDelete(row.id)}
          data-testid="expense-delete"
        >
          <Icon name="trash" />
        </button>
      </td>
    </tr>
  );
}

/** Every line of the list is this high (see .expenses-table in the styles), so the window follows from the scroll. */
const LINE_PITCH_PX = 52;

/** Expenses: filters, figures, the list by month, the ranking by project and the form to add one. */
export function ExpensesPanel(_props: PluginPanelProps) {
  const [period, setPeriod] = useState('all');
  const [selection, setSelection] = useState('all');
  const [list, setList] = useState<HTMLTableElement | null>(null);
  const shown = usePageWindow(list, LINE_PITCH_PX);
  const data = useView('query.expenses', { period, selection, ...shown }, ['plugins', 'projects', 'customers', 'company']).data;
  const space = data ? spacers(data.offset, data.lines.length, data.lineCount, LINE_PITCH_PX) : { above: 0, below: 0 };

  const remove = async (expenseId: string) => {
    const sure = await confirm({
      title: t('expenses.deleteTitle'),
      message: t('expenses.deleteConfirm'),
      confirmLabel: t('expenses.delete'),
      cancelLabel: t('common.cancel'),
      tone: 'danger',
      icon: 'trash',
    });
    if (!sure) return;
    await guard(() => invoke('core.deleteExpense', { expenseId }), { success: 'expenses.deleted' });
  };

  if (!data) return <p class="hint">{t('common.loading')}</p>;

  return (
    <div class="expenses-panel" data-testid="expenses-panel">
      <div class="expenses-main">
        {data.hasExpenses && <Filters view={data} setPeriod={setPeriod} setSelection={setSelection} />}
        {data.hasExpenses && (
          <dl class="expenses-figures" data-testid="expenses-figures">
            <div>
              <dt>{t('expenses.entries')}</dt>
              <dd data-testid="expenses-count">{data.figures.count}</dd>
            </div>
            <div>
              <dt>{t('expenses.total')}</dt>
              <dd data-testid="expenses-total">{data.figures.total}</dd>
            </div>
            <div>
              <dt>{t('expenses.refundableTotal')}</dt>
              <dd data-testid="expenses-refundable-total">{data.figures.refundableTotal}</dd>
            </div>
          </dl>
        )}
        {data.emptyText ? (
          <p class="hint empty-state" data-testid="expenses-empty">
            {data.emptyText}
          </p>
        ) : (
          <table class="expenses-table" data-testid="expenses-table" ref={setList}>
            <caption class="visually-hidden">{t('expenses.list')}</caption>
            <thead>
              <tr>
                <th scope="col">{t('expenses.date')}</th>
                <th scope="col">{t('expenses.designation')}</th>
                <th scope="col">{t('expenses.project')}</th>
                <th scope="col">{t('expenses.amount')}</th>
                <th scope="col">{t('expenses.refundable')}</th>
                <th scope="col">
                  <span class="visually-hidden">{t('expenses.delete')}</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {space.above > 0 && <tr class="expenses-spacer" aria-hidden="true" style={{ height: `${space.above}px` }} />}
              {data.lines.map((line) =>
                line.month ? (
                  <tr key={`month-${line.month.key}`} class="expenses-month" data-row-key data-testid="expenses-month">
                    <th scope="colgroup" colSpan={3}>
                      {line.month.label}
                    </th>
                    <td colSpan={3}>{line.month.sum}</td>
                  </tr>
                ) : (
                  line.expense && <ExpenseRowView key={line.expense.id} row={line.expense} onDelete={(id) => void remove(id)} />
                ),
              )}
              {space.below > 0 && <tr class="expenses-spacer" aria-hidden="true" style={{ height: `${space.below}px` }} />}
            </tbody>
          </table>
        )}
        {data.byProject.length > 0 && (
          <section class="expenses-by-project" aria-labelledby="expenses-by-project-title" data-testid="expenses-by-project">
            <h3 id="expenses-by-project-title">{t('expenses.byProject')}</h3>
            <ul>
              {data.byProject.map((bar) => (
                <li key={bar.label}>
                  <span>{bar.label}</span>
                  <span class="expenses-bar" aria-hidden="true">
                    <span class="expenses-bar-fill" style={{ width: `${bar.percent}%` }} />
                  </span>
                  <span>{bar.amount}</span>
                </li>
              ))}
            </ul>
          </section>
        )}
      </div>
      <ExpenseForm form={data.form} />
    </div>
  );
}
