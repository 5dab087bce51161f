import { useState } from 'preact/hooks';
import { invoke, type Budget, type Customer, type ProjectColor, type ProjectRow } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { numberInputText, parseAmount } from '../format/parse';
import { language, t } from '../i18n/i18n';
import { guard } from '../services/guard';
import { notify } from '../services/notices';
import { useView } from '../services/views';
import { ActivityList } from '../activities/ActivityList';
import { projectColors } from './colors';

interface Props {
  row: ProjectRow;
  /** The customers to choose from; null while they are still being read. */
  customers: Customer[] | null;
  currency: 'EUR' | 'USD';
  /** Saving is not possible now (a timer runs); the card stays open. */
  locked: boolean;
  onClose: () => void;
}

export function ProjectSettingsCard({ row, customers, currency, locked, onClose }: Props) {
  const { project } = row;
  const comma = language.value !== 'en';
  const [color, setColor] = useState<ProjectColor | null>(project.color);
  const [rate, setRate] = useState(numberInputText(project.hourlyRate || null, comma));
  const [customerId, setCustomerId] = useState(project.customerId ?? '');
  const [amount, setAmount] = useState(numberInputText(project.budget?.amount ?? null, comma));
  const [unit, setUnit] = useState<Budget['unit']>(project.budget?.unit ?? 'hours');
  const [period, setPeriod] = useState<Budget['period']>(project.budget?.period ?? 'total');
  const activities = useView('query.projectActivities', { projectId: project.id, includeArchived: true }, [
    'activities',
    'projects',
    'activityScope',
  ]);

  const rateValue = parseAmount(rate);
  const amountValue = parseAmount(amount);
  // An amount of 0 means no budget; the core decides that, and whether the budget needs a rate.
  const typed = { hourlyRate: rateValue, budget: { amount: amountValue, unit, period } };
  const needsRate = useView('query.projectDraft', { changes: typed }).data?.needsRate ?? false;
  const id = (name: string) => `project-${project.id}-${name}`;

  const save = async (event: Event) => {
    event.preventDefault();
    if (Number.isNaN(rateValue) || Number.isNaN(amountValue) || rateValue < 0 || amountValue < 0) {
      notify.error(t('common.invalidNumber'));
      return;
    }
    const changes = { color, customerId: customerId || null, ...typed };
    const result = await guard(() => invoke('core.updateProject', { projectId: project.id, changes }), {
      success: 'notices.projectUpdated',
    });
    if (result.ok) onClose();
  };

  // Shown complete or not at all: a card without its customers yet would offer the wrong hint.
  if (!customers) return null;
  return (
    <section class="card project-card" aria-labelledby={id('title')} data-testid="project-settings-card">
      <div class="card-head">
        <h3 id={id('title')}>{t('projects.card.title', { name: project.name })}</h3>
        <button type="button" class="icon-button" aria-label={t('common.close')} onClick={onClose} data-testid="project-card-close">
          <Icon name="x" />
        </button>
      </div>
      <form class="form" onSubmit={save}>
        <fieldset class="field">
          <legend>{t('projects.card.color')}</legend>
          <div class="swatches" role="radiogroup" aria-label={t('projects.card.color')}>
            {projectColors.map((name) => (
              <label key={name} class={`swatch color-${name}`} title={t(`projects.colors.${name}`)}>
                <input
                  type="radio"
                  name={id('color')}
                  value={name}
                  checked={color === name}
                  onChange={() => setColor(name)}
                  aria-label={t(`projects.colors.${name}`)}
                  data-testid={`project-color-${name}`}
                />
              </label>
            ))}
          </div>
          <label class="check">
            <input
              type="radio"
              name={id('color')}
              checked={color === null}
              onChange={() => setColor(null)}
              data-testid="project-color-none"
            />
            <span>{t('projects.card.noColor')}</span>
          </label>
        </fieldset>

        <div class="field">
          <label for={id('rate')}>{t('projects.card.hourlyRate')}</label>
          <input
            id={id('rate')}
            class="input"
            inputMode="decimal"
            value={rate}
            onInput={(event) => setRate(event.currentTarget.value)}
            data-testid="project-rate"
          />
        </div>

        <div class="field">
          <label for={id('customer')}>{t('projects.card.customer')}</label>
          <select
            id={id('customer')}
            class="input"
            value={customerId}
            onChange={(event) => setCustomerId(event.currentTarget.value)}
            data-testid="project-customer"
          >
            <option value="">{t('projects.card.noCustomer')}</option>
            {customers.map((customer) => (
              <option key={customer.id} value={customer.id}>
                {customer.name}
              </option>
            ))}
          </select>
          {customers.length === 0 && <p class="hint">{t('projects.card.firstCustomerHint')}</p>}
        </div>

        <fieldset class="field field-row">
          <legend>{t('projects.card.budget')}</legend>
          <label class="stack">
            <span>{t('projects.card.budgetAmount')}</span>
            <input
              class="input"
              inputMode="decimal"
              value={amount}
              onInput={(event) => setAmount(event.currentTarget.value)}
              data-testid="project-budget-amount"
            />
          </label>
          <label class="stack">
            <span>{t('projects.card.budgetUnit')}</span>
            <select class="input" value={unit} onChange={(event) => setUnit(event.currentTarget.value as Budget['unit'])} data-testid="project-budget-unit">
              <option value="hours">{t('projects.card.unitHours')}</option>
              <option value="money">{t('projects.card.unitMoney')}</option>
            </select>
          </label>
          <label class="stack">
            <span>{t('projects.card.budgetPeriod')}</span>
            <select
              class="input"
              value={period}
              onChange={(event) => setPeriod(event.currentTarget.value as Budget['period'])}
              data-testid="project-budget-period"
            >
              <option value="total">{t('projects.card.periodTotal')}</option>
              <option value="monthly">{t('projects.card.periodMonthly')}</option>
            </select>
          </label>
        </fieldset>
        {needsRate && (
          <p class="hint hint-warn" data-testid="project-needs-rate">
            {t('budget.needsRate')}
          </p>
        )}

        <div class="form-actions">
          <button type="button" class="button" onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="submit" class="button button-primary" disabled={locked} data-testid="project-card-save">
            {t('common.save')}
          </button>
        </div>
      </form>

      {activities.data && (
        <ActivityList list={activities.data} context={{ kind: 'project', projectId: project.id }} currency={currency} />
      )}
    </section>
  );
}
