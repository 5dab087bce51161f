import './small-business.css';
import { invoiceOverview } from '../../invoices/state';
import { useView } from '../../services/views';
import { openPluginPanel } from '../state';
import type { PluginHeaderWidgetProps } from '../views';
import { RevenueBar } from './RevenueBar';

const keys = ['company', 'invoices', 'entries', 'projects', 'plugins'] as const;
const paymentsPanel = 'tallyhour.dunning:dunning';

/**
 * The header's revenue status: the gauge in small-business mode, else the year's paid and unpaid
 * invoices. Where a click leads is the core's answer.
 */
export function SmallBusinessHeaderStatus({ openPanel }: PluginHeaderWidgetProps) {
  const view = useView('query.revenueWidget', {}, keys).data;
  if (!view) return null;
  const open = () => {
    if (view.opens === 'gauge') openPanel?.();
    else if (view.opens === 'dunning') openPluginPanel(paymentsPanel);
    else invoiceOverview.value = {};
  };
  return (
    <button type="button" class={`revenue-widget tone-${view.tone}`} aria-label={view.label} title={view.label} onClick={open} data-testid="revenue-widget">
      <span class="revenue-widget-caption">{view.caption}</span>
      <span class="revenue-widget-figures" aria-hidden="true">
        <strong>{view.first}</strong>
        <span class="revenue-widget-divider">|</span>
        <span>{view.second}</span>
      </span>
      <RevenueBar parts={view.bar} tone={view.tone} testId="revenue-widget-bar" />
    </button>
  );
}
