import { describe, expect, it, vi } from 'vitest';
import { NoticeHost } from '../src/components/NoticeHost';
import { WorkspaceInvoicing, type MasterDataTarget } from '../src/invoices/WorkspaceInvoicing';
import { allByTestId, byTestId, click, mount, need, noticeText, typeInto, waitFor } from './helpers';
import { installRecordedCore } from './recorded-core';

/** The view on the core's recorded replies (scenario `invoicing-view` of recorded_replies_test.cpp). */
async function start() {
  const core = installRecordedCore('invoicing-view');
  const openMasterData = vi.fn<(target: MasterDataTarget) => void>();
  mount(
    <>
      <WorkspaceInvoicing onOpenMasterData={openMasterData} />
      <NoticeHost />
    </>,
  );
  await waitFor(() => byTestId('workspace-invoicing'));
  return { core, openMasterData };
}

const rows = () =>
  allByTestId('workspace-invoicing-project').map((row) => ({
    text: Array.from(row.querySelectorAll('span'), (part) => part.textContent).join(' | '),
    dimmed: row.closest('li')!.classList.contains('dimmed'),
  }));

/** Chooses a project in the list and waits for its billing data. */
async function choose(projectId: string, name: string) {
  await click(document.querySelector<HTMLElement>(`[data-testid="workspace-invoicing-project"][data-project-id="${projectId}"]`)!);
  await waitFor(() => byTestId('workspace-invoicing-billing')?.querySelector('h3')?.textContent === `Billing data: ${name}`);
}

const rateInput = () => need<HTMLInputElement>('workspace-invoicing-rate');

describe('the invoicing view', () => {
  it('lists projects by open time with their customers, dims those without, and starts with no project', async () => {
    await start();
    expect(rows()).toEqual([
      { text: 'Alpha | Client One | 2.50 h open', dimmed: false },
      { text: 'Zeta | Client One | 1.00 h open', dimmed: false },
      { text: 'Gamma | Client One | 0.50 h open', dimmed: false },
      { text: 'Beta | No customer assigned | 0.00 h open', dimmed: true },
    ]);
    expect(byTestId('workspace-invoicing-billing')).toBeNull();
    expect(need('invoice-panel-empty').textContent).toBe('Select a project on the left.');
  });

  it('saves a rate typed with a comma, with Save enabled only while the value differs', async () => {
    const { core } = await start();
    await choose('a', 'Alpha');
    expect(rateInput().value).toBe('80');
    expect(need<HTMLButtonElement>('workspace-invoicing-save').disabled).toBe(true);
    expect(need('workspace-invoicing-recipient').textContent).toContain('Invoice recipient: Client One');
    expect(need('workspace-invoicing-recipient').textContent).toContain('Harbour Road 5');
    expect(need('invoice-rate').textContent).toBe('€80.00/h');

    await typeInto(rateInput(), '95,5');
    await waitFor(() => !need<HTMLButtonElement>('workspace-invoicing-save').disabled);
    await typeInto(rateInput(), '80');
    await waitFor(() => need<HTMLButtonElement>('workspace-invoicing-save').disabled);
    await typeInto(rateInput(), '95,5');
    await waitFor(() => !need<HTMLButtonElement>('workspace-invoicing-save').disabled);

    await click(need('workspace-invoicing-save'));
    expect(core.calls('core.updateProject')).toEqual([{ projectId: 'a', changes: { hourlyRate: 95.5 } }]);
    expect(noticeText()).toBe('Billing data saved.');
    await waitFor(() => need('invoice-rate').textContent === '€95.50/h');
    expect(rateInput().value).toBe('95.5');
    expect(need<HTMLButtonElement>('workspace-invoicing-save').disabled).toBe(true);
  });

  it('sends a missing rate to the rate field and a missing customer to the master data', async () => {
    const { openMasterData } = await start();
    await choose('c', 'Gamma');
    expect(need('invoice-blocker').textContent).toContain('Enter an hourly rate in the billing data above.');
    await click(need('invoice-blocker-action'));
    expect(document.activeElement).toBe(rateInput());
    expect(openMasterData).not.toHaveBeenCalled();
    await click(need('workspace-invoicing-master-data'));
    expect(openMasterData).toHaveBeenLastCalledWith({ kind: 'customer', id: 'c1' });

    await choose('b', 'Beta');
    expect(need('workspace-invoicing-recipient').textContent).toContain('Assign a customer to the project in the master data.');
    expect(need('invoice-blocker').textContent).toContain('Assign a customer to the project in the master data.');
    await click(need('invoice-blocker-action'));
    expect(openMasterData).toHaveBeenLastCalledWith({ kind: 'project', id: 'b' });
    await click(need('workspace-invoicing-master-data'));
    expect(openMasterData).toHaveBeenCalledTimes(3);
    expect(openMasterData).toHaveBeenLastCalledWith({ kind: 'project', id: 'b' });
  });
});
