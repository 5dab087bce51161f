import { t } from '../../i18n/i18n';
import { useView } from '../../services/views';

/** Payment behaviour per customer, as the core rates it. */
export function DunningCustomers() {
  const data = useView('query.dunningCustomers', {}, ['plugins', 'invoices', 'customers', 'projects', 'entries', 'company']).data;
  if (!data) return <p class="hint">{t('common.loading')}</p>;
  return (
    <section class="dunning-customers" aria-labelledby="dunning-customers-title" data-testid="dunning-customers">
      <h3 id="dunning-customers-title">{t('dunning.behaviourTitle')}</h3>
      <p class="hint">{t('dunning.behaviourHint')}</p>
      {data.emptyText ? (
        <p class="hint empty-state" data-testid="dunning-customers-empty">
          {data.emptyText}
        </p>
      ) : (
        <table class="dunning-table" data-testid="dunning-customers-table">
          <thead>
            <tr>
              <th scope="col">{t('dunning.colCustomer')}</th>
              <th scope="col">{t('dunning.colOpen')}</th>
              <th scope="col">{t('dunning.colPaymentTime')}</th>
              <th scope="col">{t('dunning.colDelay')}</th>
              <th scope="col">{t('dunning.colOnTime')}</th>
              <th scope="col">
                <span title={t('dunning.rateHelp')}>{t('dunning.colRate')}</span>
              </th>
              <th scope="col">{t('dunning.colRating')}</th>
            </tr>
          </thead>
          <tbody>
            {data.rows.map((row) => (
              <tr key={row.customerId} data-testid="dunning-customer-row">
                <th scope="row">
                  {row.name}
                  <div class="hint">{row.counts}</div>
                </th>
                <td>
                  {row.open}
                  {row.overdue && <div class="hint dunning-danger">{row.overdue}</div>}
                </td>
                <td>{row.paymentTime}</td>
                <td>{row.delay}</td>
                <td>{row.onTime}</td>
                <td>
                  {row.effectiveRate}
                  {row.nominalRate && <div class="hint">{row.nominalRate}</div>}
                </td>
                <td>
                  <span class={`dunning-rating dunning-rating-${row.rating}`} data-testid="dunning-rating">
                    {row.ratingText}
                  </span>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <p class="hint">{t('dunning.rateHelp')}</p>
    </section>
  );
}
