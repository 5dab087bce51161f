import { invoke } from '../bridge/bridge';
import { t } from '../i18n/i18n';
import { confirm, type ConfirmOptions } from '../services/confirm';
import { guard } from '../services/guard';
import { notify } from '../services/notices';

/** Asks first; once confirmed, runs the invoice operation and shows the notice the core sends back. */
async function afterConfirming(options: ConfirmOptions, operation: () => Promise<{ notice: string }>): Promise<void> {
  if (!(await confirm(options))) return;
  const result = await guard(operation);
  if (result.ok) notify.success(result.value.notice);
}

/** "Delete invoice": removes the latest unused invoice for good once the user confirmed it was never used. */
export function discardInvoice(invoiceId: string, number: string): Promise<void> {
  return afterConfirming(
    {
      title: t('invoices.panel.deleteTitle'),
      message: t('invoices.panel.deleteConfirm', { number }),
      confirmLabel: t('invoices.panel.delete'),
      cancelLabel: t('common.cancel'),
      tone: 'danger',
      icon: 'trash',
    },
    () => invoke('core.discardInvoice', { invoiceId, confirmedUnused: true }),
  );
}

/** "Cancel invoice": the invoice stays with its number, its entries are open again. */
export function cancelInvoice(invoiceId: string, number: string): Promise<void> {
  return afterConfirming(
    {
      title: t('invoices.panel.cancelTitle'),
      message: t('invoices.panel.cancelConfirm', { number }),
      confirmLabel: t('invoices.panel.cancel'),
      cancelLabel: t('invoices.panel.keep'),
      tone: 'danger',
      icon: 'prohibit',
    },
    () => invoke('core.deleteInvoice', { invoiceId }),
  );
}

/** "Mark as sent", which can never be undone. */
export function markInvoiceSent(invoiceId: string, number: string): Promise<void> {
  return afterConfirming(
    {
      title: t('invoices.overview.markSent'),
      message: t('invoices.overview.markSentConfirm', { number }),
      confirmLabel: t('invoices.overview.markSent'),
      cancelLabel: t('common.cancel'),
      icon: 'paper-plane-tilt',
    },
    () => invoke('core.markInvoiceSent', { invoiceId }),
  );
}
