import './statistics.css';
import { useState } from 'preact/hooks';
import type { StatisticsFilter, StatisticsView } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { Modal } from '../components/Modal';
import { SelectField, TextField } from '../components/fields';
import { t } from '../i18n/i18n';
import { settingsOpen, settingsSection } from '../services/app-state';
import { useView } from '../services/views';
import { TrendChart } from './TrendChart';

// `plugins`: the global tag filter narrows the entries.
const statisticsKeys = ['entries', 'projects', 'customers', 'activities', 'invoices', 'company', 'activityScope', 'plugins'] as const;

type FilterInput = Partial<StatisticsFilter>;
type Ranking = StatisticsView['rankings'][number];

/**
 * "Statistics": key figures, a trend and rankings over the time entries and invoices. The core
 * evaluates everything on a worker; the window only sends the filter and draws the answer.
 */
export function StatisticsDashboard({ onClose }: { onClose: () => void }) {
  const [filter, setFilter] = useState<FilterInput>({});
  const view = useView('query.statistics', { filter }, statisticsKeys).data;
  // The core answers with the filter that applies (a choice no longer offered reads as all); changes
  // build on that.
  const change = (changes: FilterInput) => setFilter({ ...filter, ...(view?.filterBar.filter ?? {}), ...changes });
  const openCustomer = () => {
    onClose();
    settingsSection.value = 'customers';
    settingsOpen.value = true;
  };

  return (
    <Modal labelledBy="statistics-title" onEscape={onClose} class="statistics" testId="statistics-dialog" initialFocus="#statistics-period">
      <div class="statistics-head">
        <h2 id="statistics-title">{t('statistics.title')}</h2>
        <button type="button" class="icon-button" aria-label={t('common.close')} data-testid="statistics-close" onClick={onClose}>
          <Icon name="x" />
        </button>
      </div>
      {view && <Filters view={view} typed={filter} onChange={change} onReset={() => setFilter(view.filterBar.reset)} />}
      <div class="statistics-body" aria-busy={view === null}>
        {view && view.emptyText !== null && (
          <p class="hint" data-testid="statistics-empty">
            {view.emptyText}
          </p>
        )}
        {view && view.emptyText === null && (
          <>
            <section aria-labelledby="statistics-figures-title">
              <h3 id="statistics-figures-title" class="visually-hidden">
                {t('statistics.figures.heading')}
              </h3>
              <dl class="statistics-figures" data-testid="statistics-figures">
                {view.figures.map((figure) => (
                  <div key={figure.id} class="statistics-figure card" data-testid={`statistics-figure-${figure.id}`}>
                    <dt>{figure.label}</dt>
                    <dd>
                      <strong>{figure.value}</strong>
                      {figure.hint && <span class="hint">{figure.hint}</span>}
                    </dd>
                  </div>
                ))}
              </dl>
              {view.warnings.length > 0 && (
                <ul class="statistics-warnings" data-testid="statistics-warnings">
                  {view.warnings.map((warning) => (
                    <li key={warning}>
                      <Icon name="warning" />
                      {warning}
                    </li>
                  ))}
                </ul>
              )}
            </section>
            <section class="statistics-trend card" aria-labelledby="statistics-trend-title">
              <div class="statistics-trend-head">
                <h3 id="statistics-trend-title">{t('statistics.trend.heading')}</h3>
                <div class="segmented" role="radiogroup" aria-label={t('statistics.trend.mode')}>
                  {view.trend.modes.map((mode) => (
                    <button
                      key={mode.value}
                      type="button"
                      role="radio"
                      aria-checked={view.trend.mode === mode.value}
                      class={`button ${view.trend.mode === mode.value ? 'button-primary' : 'button-ghost'}`}
                      data-testid={`statistics-mode-${mode.value}`}
                      onClick={() => change({ trendMode: mode.value as StatisticsFilter['trendMode'] })}
                    >
                      {mode.label}
                    </button>
                  ))}
                </div>
              </div>
              <TrendChart trend={view.trend} />
            </section>
            <div class="statistics-rankings">
              {view.rankings.map((ranking) => (
                <RankingCard
                  key={ranking.id}
                  ranking={ranking}
                  onToggle={() => {
                    const expanded = new Set(view.filterBar.filter.expanded);
                    if (expanded.has(ranking.id)) expanded.delete(ranking.id);
                    else expanded.add(ranking.id);
                    change({ expanded: [...expanded] });
                  }}
                  onCustomer={openCustomer}
                />
              ))}
            </div>
          </>
        )}
      </div>
    </Modal>
  );
}

interface FiltersProps {
  view: StatisticsView;
  typed: FilterInput;
  onChange: (changes: FilterInput) => void;
  onReset: () => void;
}

function Filters({ view, typed, onChange, onReset }: FiltersProps) {
  const { filter, choices } = view.filterBar;
  return (
    <div class="statistics-filters" role="group" aria-label={t('statistics.filters')} data-testid="statistics-filters">
      <SelectField
        id="statistics-period"
        label={t('timesheet.filter.period')}
        value={filter.period}
        options={choices.periods as { value: StatisticsFilter['period']; label: string }[]}
        onChange={(period) => onChange({ period })}
      />
      {filter.period === 'custom' && (
        <>
          <TextField id="statistics-from" type="date" label={t('timesheet.filter.from')} value={typed.from ?? filter.from} onInput={(from) => onChange({ from })} />
          <TextField id="statistics-to" type="date" label={t('timesheet.filter.to')} value={typed.to ?? filter.to} onInput={(to) => onChange({ to })} />
        </>
      )}
      <SelectField id="statistics-project" label={t('timesheet.filter.project')} value={filter.projectId} options={choices.projects} onChange={(projectId) => onChange({ projectId })} />
      <SelectField id="statistics-customer" label={t('timesheet.filter.customer')} value={filter.customerId} options={choices.customers} onChange={(customerId) => onChange({ customerId })} />
      <SelectField id="statistics-activity" label={t('timesheet.filter.activity')} value={filter.activityId} options={choices.activities} onChange={(activityId) => onChange({ activityId })} />
      <SelectField
        id="statistics-status"
        label={t('timesheet.filter.status')}
        value={filter.status}
        options={choices.statuses as { value: StatisticsFilter['status']; label: string }[]}
        onChange={(status) => onChange({ status })}
      />
      <button type="button" class="button button-ghost" data-testid="statistics-reset" onClick={onReset}>
        {t('timesheet.filter.reset')}
      </button>
    </div>
  );
}

function RankingCard({ ranking, onToggle, onCustomer }: { ranking: Ranking; onToggle: () => void; onCustomer: () => void }) {
  const titleId = `statistics-ranking-${ranking.id}`;
  return (
    <section class="statistics-ranking card" aria-labelledby={titleId} data-testid={titleId}>
      <h3 id={titleId}>{ranking.title}</h3>
      {ranking.emptyText !== null ? (
        <p class="hint">{ranking.emptyText}</p>
      ) : (
        <ol>
          {ranking.rows.map((row) => (
            <li key={row.key} class="statistics-ranking-row">
              <span class="statistics-ranking-label">
                {row.customerId !== null ? (
                  <button
                    type="button"
                    class="link-button"
                    aria-label={t('statistics.rankings.openCustomer', { name: row.label })}
                    onClick={onCustomer}
                  >
                    {row.label}
                  </button>
                ) : (
                  row.label
                )}
              </span>
              <span class="statistics-ranking-value">{row.value}</span>
              <span class="statistics-ranking-bar" aria-hidden="true">
                <span style={{ width: `${row.percent}%` }} />
              </span>
            </li>
          ))}
        </ol>
      )}
      {ranking.toggle && (
        <button type="button" class="button button-ghost" aria-expanded={ranking.toggle.expanded} data-testid={`${titleId}-toggle`} onClick={onToggle}>
          {ranking.toggle.label}
        </button>
      )}
    </section>
  );
}
