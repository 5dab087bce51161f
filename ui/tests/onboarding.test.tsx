import { describe, expect, it } from 'vitest';
import type { OnboardingPlugin } from '../src/bridge/bridge';
import { App } from '../src/main-view/App';
import { preselected, wizardSteps } from '../src/onboarding/wizard';
import { byTestId, click, key, mount, need, noticeText, typeInto, waitFor } from './helpers';
import { installRecordedCore } from './recorded-core';

const company = { name: '', email: '', address: '', currency: 'EUR', paymentTermDays: 14, smallBusiness: false, vatRate: 19, invoiceNumberPrefix: '' } as const;

function plugin(id: string, extra: Partial<OnboardingPlugin> = {}): OnboardingPlugin {
  return {
    id,
    name: id,
    description: `What ${id} does`,
    icon: 'plug',
    stability: 'stable',
    enabled: true,
    preselected: true,
    preselectedWhenSmallBusiness: true,
    ...extra,
  };
}

/** A fresh workspace on the core's recorded replies for `scenario` (see recorded_replies_test.cpp). */
async function openWizard(scenario: string) {
  const bridge = installRecordedCore(scenario);
  mount(<App />);
  const wizard = await waitFor(() => byTestId('onboarding-wizard'));
  return { bridge, wizard };
}

describe('first-run wizard logic', () => {
  it('has the plugin step only when plugins are offered', () => {
    expect(wizardSteps([])).toEqual(['language', 'company', 'invoice']);
    expect(wizardSteps([plugin('tallyhour.notes')])).toEqual(['language', 'company', 'invoice', 'plugins']);
  });

  it.each<{ toggles: Record<string, boolean>; smallBusiness: boolean; on: boolean }>([
    { toggles: {}, smallBusiness: false, on: false },
    { toggles: {}, smallBusiness: true, on: true },
    { toggles: { p: true }, smallBusiness: false, on: true },
    { toggles: { p: false }, smallBusiness: true, on: false },
  ])('shows the choice, else the core\'s preselection for the company as typed ($toggles, small business $smallBusiness)', ({ toggles, smallBusiness, on }) => {
    expect(preselected(plugin('p', { preselected: false, preselectedWhenSmallBusiness: true }), toggles, smallBusiness)).toBe(on);
  });
});

describe('first-run wizard', () => {
  it('opens only for an untouched workspace', async () => {
    installRecordedCore('empty');
    mount(<App />);
    await waitFor(() => byTestId('projects-panel'));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(byTestId('onboarding-wizard')).toBeNull();
  });

  it('walks through the steps and stores the company fields on "Start"', async () => {
    const { bridge, wizard } = await openWizard('onboarding-start');
    expect(wizard.querySelector('#onboarding-title')!.textContent).toBe('Welcome to Tallyhour');
    expect(need('onboarding-progress').textContent).toBe('Step 1 of 3');
    expect(byTestId('onboarding-back')).toBeNull();
    // Neither Escape nor anything but finishing or skipping closes it.
    await key(wizard, 'Escape');
    expect(byTestId('onboarding-wizard')).not.toBeNull();

    await click(need('onboarding-next'));
    expect(need('onboarding-progress').textContent).toBe('Step 2 of 3');
    await typeInto(need<HTMLInputElement>('onboarding-name'), 'Studio Nord');
    await typeInto(need<HTMLInputElement>('onboarding-email'), 'hi@studio.test');
    await typeInto(need<HTMLTextAreaElement>('onboarding-address'), 'Hafen 1');
    await click(need('onboarding-next'));

    expect(need('onboarding-progress').textContent).toBe('Step 3 of 3');
    expect(need<HTMLInputElement>('onboarding-paymentTermDays').value).toBe('14');
    expect(need<HTMLInputElement>('onboarding-vatRate').value).toBe('19');
    expect(need<HTMLInputElement>('onboarding-prefix').placeholder).toBe('2026-');
    // The core refuses the number; the wizard stays, at that field.
    await typeInto(need<HTMLInputElement>('onboarding-paymentTermDays'), '-3');
    await click(need('onboarding-start'));
    await waitFor(() => noticeText() === 'Please enter a valid number.');
    await waitFor(() => document.activeElement === byTestId('onboarding-paymentTermDays'));
    expect(bridge.calls('core.completeOnboarding')).toHaveLength(1);

    // Jumping back keeps what was typed.
    await click(need('onboarding-step-company'));
    expect(need<HTMLInputElement>('onboarding-name').value).toBe('Studio Nord');
    await click(need('onboarding-next'));
    await typeInto(need<HTMLInputElement>('onboarding-paymentTermDays'), '30');
    await typeInto(need<HTMLInputElement>('onboarding-prefix'), '2026-');
    await click(need('onboarding-start'));
    await waitFor(() => !byTestId('onboarding-wizard'));
    expect(bridge.calls('core.completeOnboarding').at(-1)).toEqual({
      company: { ...company, name: 'Studio Nord', email: 'hi@studio.test', address: 'Hafen 1', paymentTermDays: '30', vatRate: '19', invoiceNumberPrefix: '2026-' },
      plugins: {},
    });
    expect(bridge.calls('query.onboarding').length).toBeGreaterThan(0);
  });

  it('hides the VAT rate for small businesses', async () => {
    await openWizard('onboarding-start');
    await click(need('onboarding-next'));
    await click(need('onboarding-next'));
    expect(byTestId('onboarding-vatRate')).not.toBeNull();
    await click(need('onboarding-smallBusiness'));
    expect(byTestId('onboarding-vatRate')).toBeNull();
  });

  it('"Skip" completes onboarding without company details and says so', async () => {
    const { bridge } = await openWizard('onboarding-skip');
    await click(need('onboarding-skip'));
    await waitFor(() => !byTestId('onboarding-wizard'));
    expect(bridge.calls('core.skipOnboarding')).toHaveLength(1);
    expect(bridge.calls('core.completeOnboarding')).toEqual([]);
    expect(noticeText()).toBe('Setup skipped. You can add company details and invoice settings any time in the settings.');
  });

  it('switches the language at once from the first step', async () => {
    const { bridge } = await openWizard('onboarding-start');
    await click(need('onboarding-language-de'));
    await waitFor(() => need('onboarding-progress').textContent === 'Schritt 1 von 3');
    expect(bridge.calls('core.setLanguage')).toEqual([{ language: 'de' }]);
    expect(need('onboarding-language-de').getAttribute('aria-pressed')).toBe('true');
    // The wizard's plugins and the add form below carry the core's texts: both ask again.
    await waitFor(() => bridge.calls('query.onboarding').length === 2);
    await waitFor(() => bridge.calls('query.entryDraft').some((call) => call.change === 'field'));
  });

  it('offers plugins with their preselection, badge and description, and sends the toggles', async () => {
    const offered = ['tallyhour.expenses', 'tallyhour.notes', 'tallyhour.consistency-check'];
    const { bridge } = await openWizard('onboarding-plugins');
    for (let step = 0; step < 3; step++) await click(need('onboarding-next'));
    expect(need('onboarding-progress').textContent).toBe('Step 4 of 4');
    const toggle = (id: string) => need<HTMLInputElement>(`onboarding-plugin-${id}`);
    expect(offered.map((id) => toggle(id).checked)).toEqual([false, false, true]);
    expect(toggle('tallyhour.notes').closest('label')!.textContent).toContain('Beta');
    expect(need('onboarding-plugin-description').textContent).toBe('Hover a plugin to see what it does.');
    toggle('tallyhour.notes').closest('li')!.dispatchEvent(new MouseEvent('mouseenter'));
    await waitFor(() => need('onboarding-plugin-description').textContent === 'What tallyhour.notes does');

    await click(toggle('tallyhour.notes'));
    await click(need('onboarding-start'));
    await waitFor(() => !byTestId('onboarding-wizard'));
    expect(bridge.calls('core.completeOnboarding')[0]!.plugins).toEqual({ 'tallyhour.notes': true });
  });
});
