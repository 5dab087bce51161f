import './small-business.css';
import type { RevenueGauge } from '../../bridge/bridge';
import { useView } from '../../services/views';
import { RevenueBar } from './RevenueBar';

const keys = ['company', 'invoices', 'entries', 'projects'] as const;

function StatusCard({ card }: { card: NonNullable<RevenueGauge['status']> }) {
  return (
    <section class={`card revenue-card tone-${card.tone}`} aria-labelledby="revenue-status-title" data-testid="revenue-status">
      <h3 id="revenue-status-title">{card.title}</h3>
      <p class="revenue-used">
        <span data-testid="revenue-used">{card.used}</span>
        <strong data-testid="revenue-percent">{card.percent}</strong>
      </p>
      <RevenueBar parts={card.bar} tone={card.tone} tick={card.tickPercent} label={card.barLabel} testId="revenue-bar" />
      <div class="revenue-message" role="status" data-testid="revenue-message">
        <strong>{card.statusTitle}</strong>
        <p>{card.statusNote}</p>
      </div>
      {card.noRevenue && <p class="hint">{card.noRevenue}</p>}
      {card.projected && (
        <p class="revenue-projected" data-testid="revenue-projected">
          {card.projected}
        </p>
      )}
      <dl class="revenue-breakdown">
        {card.breakdown.map((row) => (
          <div key={row.label}>
            <dt>{row.label}</dt>
            <dd>{row.value}</dd>
          </div>
        ))}
      </dl>
      {card.estimates && <p class="hint">{card.estimates}</p>}
    </section>
  );
}

/** The revenue gauge: the year's revenue against the small-business limits, as the core reads it. */
export function SmallBusinessGaugePanel() {
  const view = useView('query.revenueGauge', {}, keys).data;
  if (!view) return null;
  if (view.inactiveText !== null || !view.status || !view.previousYear || !view.calculation) {
    return (
      <p class="hint" data-testid="revenue-inactive">
        {view.inactiveText}
      </p>
    );
  }
  const { previousYear, calculation } = view;
  return (
    <div class="revenue-gauge" data-testid="revenue-gauge">
      <StatusCard card={view.status} />
      <section class="card revenue-card" aria-labelledby="revenue-prior-title" data-testid="revenue-prior">
        <h3 id="revenue-prior-title">{previousYear.title}</h3>
        <p class="revenue-amount">{previousYear.amount}</p>
        <p class="hint">{previousYear.note}</p>
        {previousYear.warning && <p class="revenue-warning">{previousYear.warning}</p>}
      </section>
      <section class="card revenue-card" aria-labelledby="revenue-how-title">
        <h3 id="revenue-how-title">{calculation.title}</h3>
        <dl class="revenue-breakdown">
          {calculation.rows.map((row) => (
            <div key={row.label}>
              <dt>{row.label}</dt>
              <dd>{row.text}</dd>
            </div>
          ))}
        </dl>
        <p class="hint">{calculation.outside}</p>
        {calculation.incomplete && (
          <p class="revenue-warning" data-testid="revenue-incomplete">
            {calculation.incomplete}
          </p>
        )}
      </section>
      <p class="hint revenue-disclaimer">{view.disclaimer}</p>
    </div>
  );
}
