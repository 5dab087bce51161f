import type { OnboardingCompany, OnboardingPlugin } from '../bridge/bridge';

export type WizardStep = 'language' | 'company' | 'invoice' | 'plugins';

/** The plugin step exists only when there are plugins to offer. */
export function wizardSteps(plugins: readonly OnboardingPlugin[]): WizardStep[] {
  const steps: WizardStep[] = ['language', 'company', 'invoice'];
  if (plugins.length > 0) steps.push('plugins');
  return steps;
}

/** What a plugin's toggle shows: the user's choice, else what the core preselects for the company as typed. */
export function preselected(plugin: OnboardingPlugin, toggles: Readonly<Record<string, boolean>>, smallBusiness: boolean): boolean {
  return toggles[plugin.id] ?? (smallBusiness ? plugin.preselectedWhenSmallBusiness : plugin.preselected);
}

/** The invoice numbers as typed: kept as text, so a half-typed value is not lost; the core reads them. */
export interface InvoiceInputs {
  paymentTermDays: string;
  vatRate: string;
}
