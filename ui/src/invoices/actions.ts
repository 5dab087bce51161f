import { invoke } from '../bridge/bridge';
import { t } from '../i18n/i18n';
import { confirm } from '../services/confirm';
import { guard } from '../services/guard';
import { notify } from '../services/notices';

/** "Delete invoice": removes the latest unused invoice for good once the user confirmed it was never used. */
export async function discardInvoice(invoiceId: string, number: string): Promise<void> {
  const confirmed = await confirm({
    title: t('invoices.panel.deleteTitle'),
    message: t('invoices.panel.deleteConfirm', { number }),
    confirmLabel: t('invoices.panel.delete'),
    cancelLabel: t('common.cancel'),
    tone: 'danger',
    icon: 'trash',
  });
  if (!confirmed) return;
  const result = await guard(() => invoke('core.discardInvoice', { invoiceId, confirmedUnused: true }));
  if (result.ok) notify.success(result.value.notice);
}

/** "Cancel invoice": the invoice stays with its number, its entries are open again. */
export async function cancelInvoice(invoiceId: string, number: string): Promise<void> {
  const confirmed = await confirm({
    title: t('invoices.panel.cancelTitle'),
    message: t('invoices.panel.cancelConfirm', { number }),
    confirmLabel: t('invoices.panel.cancel'),
    cancelLabel: t('invoices.panel.keep'),
    tone: 'danger',
    icon: 'prohibit',
  });
  if (!confirmed) return;
  const result = await guard(() => invoke('core.deleteInvoice', { invoiceId }));
  if (result.ok) notify.success(result.value.notice);
}

/** "Mark as sent", which can never be undone. */
export async function markInvoiceSent(invoiceId: string, number: string): Promise<void> {
  const confirmed = await confirm({
    title: t('invoices.overview.markSent'),
    message: t('invoices.overview.markSentConfirm', { number }),
    confirmLabel: t('invoices.overview.markSent'),
    cancelLabel: t('common.cancel'),
    icon: 'paper-plane-tilt',
  });
  if (!confirmed) return;
  const result = await guard(() => invoke('core.markInvoiceSent', { invoiceId }));
  if (result.ok) notify.success(result.value.notice);
}
