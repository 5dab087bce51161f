import { useId, useRef, useState } from 'preact/hooks';
import { invoke, type WorkspaceInvoicing as WorkspaceInvoicingView } from '../bridge/bridge';
import { TextField } from '../components/fields';
import { t } from '../i18n/i18n';
import { settingsOpen, settingsSection } from '../services/app-state';
import { guard } from '../services/guard';
import { useView } from '../services/views';
import { InvoicePanelContent } from './InvoicePanel';
import { invoiceOverview, projectEditRequest } from './state';

/** A record the invoicing view sends to the master data: a customer, or a project without one. */
export type MasterDataTarget = NonNullable<WorkspaceInvoicingView['billing']>['edit'];

/** The main view's editors: customers in the settings, projects in their settings card. */
export function openInMasterData(target: MasterDataTarget): void {
  if (target.kind === 'project') {
    projectEditRequest.value = target.id;
    return;
  }
  settingsSection.value = 'customers';
  settingsOpen.value = true;
}

export interface WorkspaceInvoicingProps {
  /** Where "Edit in the master data" leads; a page with master data of its own passes its editor. */
  onOpenMasterData?: (target: MasterDataTarget) => void;
}

// The invoicing view reads projects, customers, open time, invoices, the company and the tag filter.
const viewKeys = ['projects', 'customers', 'entries', 'activeTimer', 'company', 'invoices', 'plugins'] as const;

/**
 * The invoicing view a plugin's workspace page embeds: the projects with their open time, the chosen
 * project's billing data and invoice recipient, and the invoice panel for it.
 */
export function WorkspaceInvoicing({ onOpenMasterData = openInMasterData }: WorkspaceInvoicingProps) {
  const [projectId, setProjectId] = useState<string | null>(null);
  const [rateDraft, setRateDraft] = useState<string | null>(null);
  const rateField = useRef<HTMLDivElement>(null);
  const headingId = useId();
  const args = { ...(projectId ? { projectId } : {}), ...(rateDraft !== null ? { rateDraft } : {}) };
  const view = useView('query.workspaceInvoicing', args, viewKeys).data;
  if (!view) return null;
  const billing = view.billing;

  const choose = (id: string) => {
    setProjectId(id);
    setRateDraft(null);
  };
  const save = async () => {
    if (!billing || billing.rate === null) return;
    const result = await guard(() => invoke('core.updateProject', { projectId: billing.projectId, changes: { hourlyRate: billing.rate } }), {
      success: 'invoices.workspace.saved',
    });
    if (result.ok) setRateDraft(null);
  };
  // With a customer the missing piece is the rate right above; without one it is the master data.
  const editProject = () => {
    if (!billing) return;
    if (billing.edit.kind === 'customer') rateField.current?.querySelector('input')?.focus();
    else onOpenMasterData(billing.edit);
  };

  return (
    <section class="workspace-invoicing" aria-labelledby={headingId} data-testid="workspace-invoicing">
      <div class="workspace-invoicing-head">
        <h2 id={headingId}>{t('invoices.workspace.title')}</h2>
        <button type="button" class="button button-ghost" data-testid="workspace-invoicing-overview" onClick={() => (invoiceOverview.value = {})}>
          {t('invoices.overview.title')}
        </button>
      </div>
      <div class="workspace-invoicing-body">
        {view.empty ? (
          <div class="workspace-invoicing-empty" data-testid="workspace-invoicing-empty">
            <p class="row-title">{view.empty.title}</p>
            <p class="hint">{view.empty.text}</p>
          </div>
        ) : (
          <ul class="rows workspace-invoicing-projects" aria-label={t('invoices.workspace.projects')}>
            {view.projects.map((row) => (
              <li key={row.id} class={`workspace-invoicing-project${row.selected ? ' selected' : ''}${row.dimmed ? ' dimmed' : ''}`}>
                <button
                  type="button"
                  class="row-main"
                  aria-pressed={row.selected}
                  data-testid="workspace-invoicing-project"
                  data-project-id={row.id}
                  onClick={() => choose(row.id)}
                >
                  <span class="row-title">{row.name}</span>
                  <span class="row-sub">{row.customer}</span>
                  <span class="row-sub">{row.open}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
        <div class="workspace-invoicing-detail">
          {billing && (
            <form
              class="workspace-invoicing-billing"
              data-testid="workspace-invoicing-billing"
              onSubmit={(event) => {
                event.preventDefault();
                if (billing.canSave) void save();
              }}
            >
              <h3>{billing.title}</h3>
              <div class="workspace-invoicing-rate" ref={rateField}>
                <TextField
                  id="workspace-invoicing-rate"
                  label={t('invoices.panel.hourlyRate')}
                  inputMode="decimal"
                  value={rateDraft ?? billing.rateInput}
                  onInput={setRateDraft}
                />
                <button type="submit" class="button button-primary" data-testid="workspace-invoicing-save" disabled={!billing.canSave}>
                  {t('common.save')}
                </button>
              </div>
              <div class="workspace-invoicing-recipient" data-testid="workspace-invoicing-recipient">
                {billing.recipient.title && <h3>{billing.recipient.title}</h3>}
                <p class={billing.recipient.title ? undefined : 'hint'}>{billing.recipient.line}</p>
                <button type="button" class="button-link" data-testid="workspace-invoicing-master-data" onClick={() => onOpenMasterData(billing.edit)}>
                  {t('invoices.workspace.editMasterData')}
                </button>
              </div>
            </form>
          )}
          <InvoicePanelContent view={view.panel} scope={null} onEditProject={editProject} />
        </div>
      </div>
    </section>
  );
}
