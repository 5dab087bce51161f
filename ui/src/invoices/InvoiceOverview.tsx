import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { InvoiceOverviewRow } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { Modal } from '../components/Modal';
import { t } from '../i18n/i18n';
import { useView } from '../services/views';
import { discardInvoice, markInvoiceSent } from './actions';
import { InvoicePreviewPane } from './InvoicePreviewPane';

const overviewKeys = ['invoices', 'plugins', 'company'] as const;
const PAGE = 100;
const FLASH_MS = 1600;

/**
 * "Invoice overview": every invoice, newest first, with its badges and actions on the left and the
 * selected invoice on the right. Opened for an invoice, that row is selected, flashed and scrolled
 * into the middle.
 */
export function InvoiceOverview({ showId, onClose }: { showId?: string; onClose: () => void }) {
  const [limit, setLimit] = useState(PAGE);
  const [current, setCurrent] = useState<string | undefined>(undefined);
  const [flashing, setFlashing] = useState<string | null>(null);
  const shown = useRef(showId);
  const args = {
    limit,
    ...(shown.current ? { showId: shown.current } : {}),
    ...(current ? { currentId: current } : {}),
  };
  const view = useView('query.invoiceOverview', args, overviewKeys).data;
  const table = useRef<HTMLDivElement>(null);

  // The invoice the window was opened for shows once; afterwards the user's choice counts.
  useEffect(() => {
    if (!view || !view.flash || !view.selectedId) return;
    setFlashing(view.selectedId);
    setCurrent(view.selectedId);
    shown.current = undefined;
    const timer = setTimeout(() => setFlashing(null), FLASH_MS);
    return () => clearTimeout(timer);
  }, [view?.flash, view?.selectedId]);
  useLayoutEffect(() => {
    if (!flashing) return;
    table.current?.querySelector(`[data-invoice-id="${CSS.escape(flashing)}"]`)?.scrollIntoView({ block: 'center' });
  }, [flashing]);

  const select = (row: InvoiceOverviewRow) => setCurrent(row.id);
  return (
    <Modal labelledBy="invoice-overview-title" onEscape={onClose} class="invoice-overview" testId="invoice-overview">
      <div class="panel-head">
        <h2 id="invoice-overview-title">{t('invoices.overview.title')}</h2>
        <button type="button" class="icon-button" aria-label={t('common.close')} data-testid="invoice-overview-close" onClick={onClose}>
          <Icon name="x" />
        </button>
      </div>
      {view?.empty ? (
        <p class="hint" data-testid="invoice-overview-empty">
          {view.empty}
        </p>
      ) : (
        view && (
          <div class="invoice-overview-body">
            <div class="invoice-overview-table" ref={table}>
              <table class="data-table">
                <thead>
                  <tr>
                    <th scope="col">{t('invoices.overview.number')}</th>
                    <th scope="col">{t('invoices.overview.customer')}</th>
                    <th scope="col">{t('invoices.overview.project')}</th>
                    <th scope="col">{t('invoices.overview.date')}</th>
                    <th scope="col" class="numeric">
                      {t('invoices.overview.total')}
                    </th>
                    <th scope="col">{t('invoices.overview.status')}</th>
                    <th scope="col">{t('invoices.overview.actions')}</th>
                  </tr>
                </thead>
                <tbody>
                  {view.rows.map((row) => (
                    <tr
                      key={row.id}
                      data-invoice-id={row.id}
                      data-testid="invoice-overview-row"
                      class={`${row.id === view.selectedId ? 'selected' : ''}${row.id === flashing ? ' flash' : ''}`}
                      aria-current={row.id === view.selectedId ? 'true' : undefined}
                      onClick={(event) => {
                        if (!(event.target as HTMLElement).closest('button')) select(row);
                      }}
                    >
                      <td>
                        <button type="button" class="link-button" data-testid="invoice-overview-select" onClick={() => select(row)}>
                          {row.number}
                        </button>
                      </td>
                      <td>{row.customer}</td>
                      <td>{row.project}</td>
                      <td>{row.date}</td>
                      <td class="numeric">{row.total}</td>
                      <td>
                        {row.badges.map((badge) => (
                          <span key={badge.kind} class={`badge badge-${badge.kind}`} title={badge.tooltip ?? undefined} data-testid="invoice-badge">
                            {badge.text}
                          </span>
                        ))}
                      </td>
                      <td class="row-actions">
                        {row.canMarkSent && (
                          <button type="button" class="button button-small" data-testid="invoice-mark-sent" onClick={() => void markInvoiceSent(row.id, row.number)}>
                            {t('invoices.overview.markSent')}
                          </button>
                        )}
                        {row.canDelete && (
                          <button
                            type="button"
                            class="button button-small button-danger"
                            data-testid="invoice-overview-delete"
                            onClick={() => void discardInvoice(row.id, row.number)}
                          >
                            {t('invoices.panel.delete')}
                          </button>
                        )}
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
              {view.rows.length < view.total && (
                <button type="button" class="button" onClick={() => setLimit(limit + PAGE)}>
                  {t('invoices.overview.more')}
                </button>
              )}
            </div>
            <div class="invoice-overview-document">{view.document && <InvoicePreviewPane document={view.document} />}</div>
          </div>
        )
      )}
    </Modal>
  );
}
