import { useEffect, useId } from 'preact/hooks';
import { invoke, type InvoiceBlocker, type InvoicePanel as InvoicePanelView, type InvoicePanelRow } from '../bridge/bridge';
import { t } from '../i18n/i18n';
import { guard } from '../services/guard';
import { notify } from '../services/notices';
import { settingsOpen, settingsSection } from '../services/app-state';
import { useView } from '../services/views';
import { cancelInvoice, discardInvoice } from './actions';
import {
  dropInvoiceScope,
  entrySelectionResets,
  invoiceOverview,
  invoiceScope,
  previewedInvoice,
  projectEditRequest,
} from './state';

const panelKeys = ['projects', 'customers', 'entries', 'selectedProjectId', 'activeTimer', 'company', 'invoices', 'plugins'] as const;

/**
 * "Invoice" beside the timer: the selected project's open billable time and what it would cost, why
 * it cannot be invoiced yet, the preview and create buttons and the project's previous invoices.
 * The main view keys it by project, so another project drops the selection scope.
 */
export function InvoicePanel() {
  const scope = invoiceScope.value;
  const view = useView('query.invoicePanel', scope ? { entryIds: scope } : {}, panelKeys).data;

  useEffect(() => () => dropInvoiceScope(false), []);
  // No selected entry is open any more: the scope has nothing left to narrow.
  useEffect(() => {
    if (view?.scopeEnded) dropInvoiceScope(false);
  }, [view?.scopeEnded]);

  if (!view) return null;
  return (
    <InvoicePanelContent
      view={view}
      scope={scope}
      onEditProject={(projectId) => (projectEditRequest.value = projectId)}
      onCreated={() => dropInvoiceScope(true)}
    />
  );
}

export interface InvoicePanelContentProps {
  view: InvoicePanelView;
  /** The selection scope the next invoice is narrowed to; null for all open entries. */
  scope: string[] | null;
  /** The blockers' "Edit project". */
  onEditProject: (projectId: string) => void;
  /** After an invoice was created, before its preview opens. */
  onCreated?: () => void;
}

/** The panel as the core describes it, beside the timer or inside the invoicing view. */
export function InvoicePanelContent({ view, scope, onEditProject, onCreated }: InvoicePanelContentProps) {
  // Beside the timer and inside an open invoicing view at once: each heading names its own panel.
  const headingId = useId();
  const project = view.project;
  const args = () => ({ projectId: project!.id, ...(scope ? { entryIds: scope } : {}) });
  const preview = async () => {
    const result = await guard(() => invoke('core.previewInvoice', args()));
    if (result.ok) previewedInvoice.value = result.value.document;
  };
  const create = async () => {
    const result = await guard(() => invoke('core.createInvoice', args()));
    if (!result.ok) return;
    if (result.value.notice) notify.success(result.value.notice);
    onCreated?.();
    previewedInvoice.value = result.value.document;
  };

  return (
    <section class="panel invoice-panel" aria-labelledby={headingId} data-testid="invoice-panel">
      <h2 id={headingId} class="panel-title">
        {t('invoices.panel.title')}
      </h2>
      {!project || !view.summary ? (
        <p class="hint" data-testid="invoice-panel-empty">
          {view.empty}
        </p>
      ) : (
        <>
          <dl class="invoice-summary">
            <SummaryRow label={t('invoices.panel.customer')} value={view.summary.customer} testId="invoice-customer" />
            <SummaryRow label={t('invoices.panel.hourlyRate')} value={view.summary.hourlyRate} testId="invoice-rate" />
            <SummaryRow label={t('invoices.panel.openBillable')} value={view.summary.openBillable} testId="invoice-open" />
            <SummaryRow label={t('invoices.panel.billed')} value={view.summary.billed} testId="invoice-billed" />
            <SummaryRow
              label={t('invoices.panel.amount')}
              value={view.summary.grossHint ? `${view.summary.amount} ${view.summary.grossHint}` : view.summary.amount}
              testId="invoice-amount"
            />
          </dl>
          {view.nonBillable && <p class="hint">{view.nonBillable}</p>}
          {view.scope && (
            <div class="invoice-scope" data-testid="invoice-scope">
              <p class="hint">
                {view.scope.text}
                {view.scope.skipped && ` ${view.scope.skipped}`}
              </p>
              <div class="button-row">
                <button type="button" class="button button-small" data-testid="invoice-scope-all" onClick={() => dropInvoiceScope(false)}>
                  {t('invoices.panel.invoiceAll')}
                </button>
                <button type="button" class="button button-small" data-testid="invoice-scope-discard" onClick={() => dropInvoiceScope(true)}>
                  {t('invoices.panel.discardDraft')}
                </button>
              </div>
            </div>
          )}
          {view.tagFilter && (
            <p class="invoice-warning" data-testid="invoice-tag-filter">
              {t('invoices.panel.tagFilter')}
            </p>
          )}
          {view.blocker && <Blocker blocker={view.blocker} onEditProject={() => onEditProject(project.id)} />}
          <div class="button-row">
            <button type="button" class="button" data-testid="invoice-preview-button" disabled={!view.canPreview} onClick={() => void preview()}>
              {t('invoices.panel.preview')}
            </button>
            <button
              type="button"
              class="button button-primary"
              data-testid="invoice-create"
              disabled={!view.canCreate}
              onClick={() => void create()}
            >
              {t('invoices.panel.create')}
            </button>
          </div>
          <h3 class="invoice-previous-title">{t('invoices.panel.previous')}</h3>
          {view.invoices && view.invoices.length > 0 ? (
            <ul class="invoice-rows" data-testid="invoice-rows">
              {view.invoices.map((row) => (
                <PreviousInvoice key={row.id} row={row} />
              ))}
            </ul>
          ) : (
            <p class="hint" data-testid="invoice-none">
              {t('invoices.panel.none')}
            </p>
          )}
        </>
      )}
    </section>
  );
}

function SummaryRow({ label, value, testId }: { label: string; value: string; testId: string }) {
  return (
    <div>
      <dt>{label}</dt>
      <dd data-testid={testId}>{value}</dd>
    </div>
  );
}

function Blocker({ blocker, onEditProject }: { blocker: InvoiceBlocker; onEditProject: () => void }) {
  const run = () => {
    if (blocker.action === 'openSettings' && blocker.section) {
      settingsSection.value = blocker.section;
      settingsOpen.value = true;
    } else if (blocker.action === 'editProject') {
      onEditProject();
    }
  };
  return (
    <div class="invoice-blocker" data-testid="invoice-blocker">
      <p class="invoice-warning">{blocker.text}</p>
      {blocker.action && (
        <button type="button" class="button button-small" disabled={blocker.disabled} data-testid="invoice-blocker-action" onClick={run}>
          {t(blocker.action === 'openSettings' ? 'invoices.blockers.openSettings' : 'invoices.blockers.editProject')}
        </button>
      )}
    </div>
  );
}

function PreviousInvoice({ row }: { row: InvoicePanelRow }) {
  const show = async () => {
    const result = await guard(() => invoke('query.invoiceDocument', { invoiceId: row.id }));
    if (result.ok) previewedInvoice.value = result.value;
  };
  return (
    <li
      class="invoice-row"
      data-testid="invoice-row"
      data-invoice-id={row.id}
      onDblClick={(event) => {
        if (!(event.target as HTMLElement).closest('button')) invoiceOverview.value = { showId: row.id };
      }}
    >
      <span class="invoice-line">{row.line}</span>
      {row.lockNote && <span class="hint">{row.lockNote}</span>}
      <span class="invoice-row-actions">
        <button type="button" class="button button-small" data-testid="invoice-show" onClick={() => void show()}>
          {t('invoices.panel.show')}
        </button>
        {row.canDelete && (
          <button type="button" class="button button-small button-danger" data-testid="invoice-delete" onClick={() => void discardInvoice(row.id, row.number)}>
            {t('invoices.panel.delete')}
          </button>
        )}
        <button
          type="button"
          class="button button-small"
          data-testid="invoice-cancel"
          disabled={!row.canCancel}
          onClick={() => void cancelInvoice(row.id, row.number)}
        >
          {t('invoices.panel.cancel')}
        </button>
      </span>
    </li>
  );
}
