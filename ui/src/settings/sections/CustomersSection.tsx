import { invoke, type CustomerRow } from '../../bridge/bridge';
import { Icon } from '../../components/Icon';
import { TextField } from '../../components/fields';
import { t } from '../../i18n/i18n';
import { confirm } from '../../services/confirm';
import { guard } from '../../services/guard';
import { customerFormFor, type CustomerForm } from '../draft';
import type { SectionProps } from './types';

export function projectCountText(count: number): string {
  if (count === 0) return t('settings.customers.noProjects');
  if (count === 1) return t('settings.customers.oneProject');
  return t('settings.customers.projects', { count });
}

export function CustomersSection({ view, draft, setCustomer }: SectionProps) {
  const form = draft.customer;

  const remove = async (row: CustomerRow) => {
    const yes = await confirm({
      title: t('settings.customers.deleteTitle'),
      message: t('settings.customers.deleteMessage', { name: row.customer.name }),
      confirmLabel: t('common.delete'),
      cancelLabel: t('common.cancel'),
      tone: 'danger',
      icon: 'trash',
    });
    if (!yes) return;
    const result = await guard(() => invoke('core.deleteCustomer', { customerId: row.customer.id }), {
      success: 'notices.customerDeleted',
    });
    if (result.ok && form?.id === row.customer.id) setCustomer(null);
  };

  const edit = (patch: Partial<CustomerForm>) => setCustomer({ ...(form ?? customerFormFor(null)), ...patch });

  return (
    <div class="customers">
      <div class="section-toolbar">
        <button type="button" class="button" onClick={() => setCustomer(customerFormFor(null))} data-testid="customer-new">
          <Icon name="user-plus" />
          <span>{t('settings.customers.new')}</span>
        </button>
      </div>
      {view.customers.length === 0 ? (
        <p class="hint">{t('settings.customers.empty')}</p>
      ) : (
        <ul class="rows" aria-label={t('settings.sections.customers')}>
          {view.customers.map((row) => (
            <li
              key={row.customer.id}
              class={`customer-row${form?.id === row.customer.id ? ' selected' : ''}`}
              data-testid="customer-row"
              data-customer-id={row.customer.id}
            >
              <button type="button" class="row-main" onClick={() => setCustomer(customerFormFor(row.customer))} data-testid="customer-edit">
                <span class="row-title">{row.customer.name}</span>
                <span class="row-sub">
                  {row.customer.number && <span>{row.customer.number} · </span>}
                  {projectCountText(row.projectCount)}
                </span>
              </button>
              {row.canDelete && (
                <button
                  type="button"
                  class="icon-button"
                  aria-label={t('settings.customers.deleteLabel', { name: row.customer.name })}
                  title={t('common.delete')}
                  onClick={() => void remove(row)}
                  data-testid="customer-delete"
                >
                  <Icon name="trash" />
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      {form && (
        <fieldset class="card customer-form" data-testid="customer-form">
          <legend>{form.id ? t('settings.customers.editTitle') : t('settings.customers.newTitle')}</legend>
          <TextField id="customer-name" label={t('settings.customers.name')} value={form.name} onInput={(name) => edit({ name })} />
          <TextField id="customer-address" multiline label={t('settings.customers.address')} value={form.address} onInput={(address) => edit({ address })} />
          <TextField id="customer-email" type="email" label={t('settings.customers.email')} value={form.email} onInput={(email) => edit({ email })} />
          <TextField id="customer-number" label={t('settings.customers.number')} value={form.number} onInput={(number) => edit({ number })} />
          <div class="form-actions">
            <button type="button" class="button button-ghost" onClick={() => setCustomer(null)} data-testid="customer-form-close">
              {t('settings.customers.closeForm')}
            </button>
          </div>
        </fieldset>
      )}
    </div>
  );
}
