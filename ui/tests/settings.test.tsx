import { describe, expect, it, vi } from 'vitest';
import { App } from '../src/main-view/App';
import { allByTestId, byTestId, choose, click, key, mount, need, noticeText, typeInto, waitFor } from './helpers';
import { installRecordedCore } from './recorded-core';
import { language } from '../src/i18n/i18n';

/** The dialog on the core's recorded replies for `scenario` (see recorded_replies_test.cpp). */
async function openSettings(scenario: string) {
  const bridge = installRecordedCore(scenario);
  mount(<App />);
  await click(await waitFor(() => byTestId('settings-button')));
  await waitFor(() => byTestId('settings-panel-general'));
  return bridge;
}

async function section(id: string) {
  await click(need(`settings-nav-${id}`));
  return need(`settings-panel-${id}`);
}

describe('settings dialog', () => {
  it.each([
    { type: 'self_managed', scenario: 'empty', shown: ['general', 'tracking', 'company', 'tax', 'invoicing', 'customers', 'activities', 'backup', 'security', 'plugins'] },
    { type: 'team_member', scenario: 'settings-team_member', shown: ['general', 'tracking', 'backup', 'security', 'plugins'] },
    { type: 'team_manager', scenario: 'settings-team_manager', shown: ['general', 'company', 'tax', 'invoicing', 'backup', 'security', 'plugins'] },
  ])('shows the sections a $type workspace allows, in order', async ({ scenario, shown }) => {
    await openSettings(scenario);
    const nav = allByTestId('settings-dialog')[0]!.querySelectorAll('[data-testid^="settings-nav-"]');
    expect(Array.from(nav, (item) => item.getAttribute('data-testid')!.replace('settings-nav-', ''))).toEqual(shown);
  });

  it('shows Save only after a change and saves company, settings and customer together', async () => {
    const bridge = await openSettings('settings-save-all');
    expect(byTestId('settings-save')).toBeNull();

    const company = await section('company');
    await typeInto(need<HTMLInputElement>('company-name', company), 'Acme Ltd');
    expect(byTestId('settings-save')).not.toBeNull();
    await typeInto(need<HTMLInputElement>('company-name', company), 'Acme');
    expect(byTestId('settings-save')).toBeNull();
    await typeInto(need<HTMLInputElement>('company-name', company), 'Acme Ltd');

    const tax = await section('tax');
    await typeInto(need<HTMLInputElement>('tax-vat-rate', tax), '7,5');

    const tracking = await section('tracking');
    await click(need('settings-two-columns', tracking));

    const customers = await section('customers');
    await click(need('customer-new', customers));
    await typeInto(need<HTMLInputElement>('customer-name'), 'Globex');
    await typeInto(need<HTMLInputElement>('customer-email'), 'billing@globex.test');

    await click(need('settings-save'));
    expect(bridge.calls('core.saveCompany')).toEqual([{ changes: { name: 'Acme Ltd', vatRate: 7.5 } }]);
    expect(bridge.calls('core.saveSettings')).toEqual([{ changes: { timesheetTwoColumns: true } }]);
    expect(bridge.calls('core.addCustomer')).toEqual([{ name: 'Globex', address: '', email: 'billing@globex.test', number: '' }]);
    expect(noticeText()).toBe('Settings saved.');
    await waitFor(() => byTestId('settings-save') === null);
  });

  it.each([
    { change: 'company only', scenario: 'settings-save-company', notice: 'Company details saved.' },
    { change: 'customer only', scenario: 'settings-save-customer', notice: 'Customer updated.' },
  ])('names what was saved when it is $change', async ({ change, scenario, notice }) => {
    await openSettings(scenario);
    if (change === 'company only') {
      await typeInto(need<HTMLInputElement>('company-phone', await section('company')), '+49 1');
    } else {
      await click(need('customer-edit', await section('customers')));
      await typeInto(need<HTMLInputElement>('customer-number'), 'K-7');
    }
    await click(await waitFor(() => byTestId('settings-save')));
    await waitFor(() => noticeText() === notice);
  });

  it.each([
    {
      name: 'an invalid time range',
      edit: async () => {
        const tracking = await section('tracking');
        await typeInto(need<HTMLInputElement>('settings-time-from', tracking), '22:00');
        await typeInto(need<HTMLInputElement>('settings-time-to', tracking), '08:00');
      },
      message: 'The selectable time range is invalid: “From” must be before “To”.',
    },
    {
      name: 'a customer without name',
      edit: async () => {
        await click(need('customer-new', await section('customers')));
        await typeInto(need<HTMLInputElement>('customer-address'), 'Somewhere 1');
      },
      message: 'The customer still needs a name.',
    },
  ])('blocks saving with $name', async ({ edit, message }) => {
    const bridge = await openSettings('settings-blocked');
    await typeInto(need<HTMLInputElement>('company-name', await section('company')), 'Changed');
    await edit();
    await click(need('settings-save'));
    await waitFor(() => noticeText() === message);
    expect(bridge.calls('core.saveCompany')).toEqual([]);
    expect(bridge.calls('core.saveSettings')).toEqual([]);
  });

  it('keeps the unsaved part when the core refuses it', async () => {
    const bridge = await openSettings('settings-refused');
    await typeInto(need<HTMLInputElement>('invoice-next', await section('invoicing')), '2');
    await click(need('settings-save'));
    await waitFor(() => noticeText()?.includes('must be at least 5'));
    expect(bridge.calls('core.saveCompany')).toEqual([{ changes: { nextInvoiceNumber: 2 } }]);
    expect(byTestId('settings-save')).not.toBeNull();
    expect(need<HTMLInputElement>('invoice-next').value).toBe('2');
  });

  it('asks before closing with unsaved changes', async () => {
    const bridge = await openSettings('empty');
    await typeInto(need<HTMLInputElement>('company-email', await section('company')), 'new@acme.test');

    await click(need('settings-close'));
    expect(need('confirm-dialog').textContent).toContain('You changed settings but have not saved them yet. Closing discards these changes.');
    expect(need('confirm-ok').textContent).toBe('Discard changes');
    await click(need('confirm-cancel'));
    expect(byTestId('settings-dialog')).not.toBeNull();

    await key(need('settings-dialog'), 'Escape');
    await click(need('confirm-ok'));
    expect(byTestId('settings-dialog')).toBeNull();
    expect(bridge.calls('core.saveCompany')).toEqual([]);
  });

  it('closes at once without changes', async () => {
    await openSettings('empty');
    await key(need('settings-dialog'), 'Escape');
    expect(byTestId('confirm-dialog')).toBeNull();
    expect(byTestId('settings-dialog')).toBeNull();
  });

  it('switches the language at once and stores the choice', async () => {
    const bridge = await openSettings('empty');
    await choose(need<HTMLSelectElement>('settings-language'), 'fr');
    await waitFor(() => language.value === 'fr');
    expect(bridge.calls('core.setLanguage')).toEqual([{ language: 'fr' }]);
    expect(need('settings-nav-company').textContent).toBe('Entreprise');
    expect(byTestId('settings-save')).toBeNull();
    // The add form behind the dialog carries the core's texts too: it asks again as it stands.
    await waitFor(() => bridge.calls('query.entryDraft').some((call) => call.change === 'field'));
  });

  it('saves the live help switch at once', async () => {
    const bridge = await openSettings('settings-live-help');
    await click(need('settings-live-help'));
    expect(bridge.calls('core.saveSettings')).toEqual([
      { changes: { liveHelp: { enabled: false, mode: 'compact', delayMs: 450, showDisabledHints: true } } },
    ]);
    expect(byTestId('settings-save')).toBeNull();
  });

  it('deletes a customer after the confirmation', async () => {
    const bridge = await openSettings('settings-delete-customer');
    const panel = await section('customers');
    expect(need('customer-row', panel).textContent).toContain('2 projects');
    await click(need('customer-delete', panel));
    expect(need('confirm-dialog').textContent).toContain('Really delete customer “Globex”? Project assignments will be removed.');
    await click(need('confirm-ok'));
    expect(bridge.calls('core.deleteCustomer')).toEqual([{ customerId: 'c1' }]);
    expect(noticeText()).toBe('Customer deleted.');
  });

  it('switches the activity mode only after its confirmation', async () => {
    const bridge = await openSettings('settings-activity-mode');
    const panel = await section('activities');
    await click(need('activity-mode-global', panel));
    expect(need('confirm-dialog').textContent).toContain('Activities of all projects are merged by name');
    await click(need('confirm-cancel'));
    expect(bridge.calls('core.setActivityScope')).toEqual([]);

    await click(need('activity-mode-global', panel));
    await click(need('confirm-ok'));
    expect(bridge.calls('core.setActivityScope')).toEqual([{ scope: 'global' }]);
    expect(noticeText()).toBe('Activity mode updated.');
    await waitFor(() => need('activity-mode-global').getAttribute('aria-checked') === 'true');
  });

  it.each([
    { count: 0, scenario: 'settings-remove-none', notice: 'No unused activities found.' },
    { count: 1, scenario: 'settings-remove-one', notice: 'Removed 1 unused activity.' },
    { count: 4, scenario: 'settings-remove-four', notice: 'Removed 4 unused activities.' },
  ])('reports $count removed unused activities', async ({ scenario, notice }) => {
    await openSettings(scenario);
    await click(need('activities-remove-unused', await section('activities')));
    await waitFor(() => noticeText() === notice);
  });

  it('finds fields by label and sections by keyword', async () => {
    await openSettings('empty');
    const search = need<HTMLInputElement>('settings-search');
    await typeInto(search, 'iban');
    const hits = allByTestId('settings-search-hit');
    expect(hits[0]!.textContent).toContain('IBAN');
    await click(hits[0]!);
    expect(byTestId('settings-panel-invoicing')).not.toBeNull();
    expect(document.activeElement?.id).toBe('invoice-iban');

    await typeInto(search, 'VAT');
    expect(allByTestId('settings-search-hit').map((hit) => hit.textContent)).toContain('Tax');
  });
});

describe('invoice number preview', () => {
  it('shows the number the core gives the typed prefix and number, with the minimum hint', async () => {
    const bridge = await openSettings('settings-invoice-preview');
    const panel = await section('invoicing');
    expect(need('invoice-preview', panel).textContent).toBe('RE-0005');

    await typeInto(need<HTMLInputElement>('invoice-prefix', panel), '2026-');
    await waitFor(() => need('invoice-preview', panel).textContent === '2026-0008');
    expect(bridge.calls('query.settingsDraft').at(-1)).toEqual({ company: { invoiceNumberPrefix: '2026-' }, settings: {}, customer: null });
    expect(need('invoice-minimum-hint', panel).textContent).toBe('At least 8. Lower numbers are in use.');

    await typeInto(need<HTMLInputElement>('invoice-next', panel), '20');
    await waitFor(() => need('invoice-preview', panel).textContent === '2026-0020');
  });
});

describe('global activity list', () => {
  it('adds a global activity only under a name no global activity has', async () => {
    const bridge = await openSettings('activities-global');
    const list = need('activity-list', await section('activities'));
    await typeInto(need<HTMLInputElement>('activity-new-name', list), 'SUPPORT');
    await click(need('activity-add', list));
    expect(noticeText()).toBe('A global activity with that name already exists.');
    expect(bridge.calls('core.addActivity')).toEqual([]);

    // Global activities fall back to each project's rate, so none is asked for.
    await typeInto(need<HTMLInputElement>('activity-new-name', list), 'Travel');
    await click(need('activity-add', list));
    expect(bridge.calls('core.addActivity')).toEqual([{ projectId: '', name: 'Travel', billable: true, hourlyRate: null }]);
    expect(noticeText()).toBe('Activity created.');

    await waitFor(() => allByTestId('activity-row').length === 2);
    const support = allByTestId('activity-row').find((row) => row.textContent?.includes('Support'))!;
    expect(byTestId('activity-default', support)).toBeNull();
    await click(need('activity-archive', support));
    expect(bridge.calls('core.archiveActivity')).toEqual([{ activityId: 's' }]);
    await waitFor(() => byTestId('activity-reactivate', allByTestId('activity-row').find((row) => row.textContent?.includes('Support'))!));
  });
});

vi.setConfig({ testTimeout: 10_000 });
