import type { OnboardingCompany, OnboardingPlugin } from '../bridge/bridge';
import { parseDecimal } from '../format/parse';

export type WizardStep = 'language' | 'company' | 'invoice' | 'plugins';

/** The plugin step exists only when there are plugins to offer. */
export function wizardSteps(plugins: readonly OnboardingPlugin[]): WizardStep[] {
  const steps: WizardStep[] = ['language', 'company', 'invoice'];
  if (plugins.length > 0) steps.push('plugins');
  return steps;
}

/** The switches the wizard decides when the user does not touch them; the core applies the same. */
export function firstRunDefault(pluginId: string, smallBusiness: boolean): boolean | undefined {
  switch (pluginId) {
    case 'tallyhour.consistency-check':
      return true;
    case 'tallyhour.smallBusiness':
      return smallBusiness;
    case 'tallyhour.expenses':
    case 'tallyhour.e-invoice':
    case 'tallyhour.dunning':
      return false;
    default:
      return undefined;
  }
}

/** What a plugin's toggle shows: the user's choice, else the first-run default, else its state. */
export function preselected(plugin: OnboardingPlugin, toggles: Readonly<Record<string, boolean>>, smallBusiness: boolean): boolean {
  return toggles[plugin.id] ?? firstRunDefault(plugin.id, smallBusiness) ?? plugin.enabled;
}

/** The invoice numbers as typed: kept as text while editing so a half-typed value is not lost. */
export interface InvoiceInputs {
  paymentTermDays: string;
  vatRate: string;
}

export type InvoiceProblem = 'paymentTermDays' | 'vatRate';

/**
 * Reads the typed numbers into the company fields: the payment term a whole number of at least 0,
 * the VAT rate 0 to 100 (ignored while small business is on). Returns the fields or what is wrong.
 */
export function readInvoiceInputs(
  company: OnboardingCompany,
  inputs: InvoiceInputs,
): { company: OnboardingCompany } | { problem: InvoiceProblem } {
  const term = parseDecimal(inputs.paymentTermDays);
  if (!Number.isInteger(term) || term < 0) return { problem: 'paymentTermDays' };
  if (company.smallBusiness) return { company: { ...company, paymentTermDays: term } };
  const rate = parseDecimal(inputs.vatRate);
  if (Number.isNaN(rate) || rate < 0 || rate > 100) return { problem: 'vatRate' };
  return { company: { ...company, paymentTermDays: term, vatRate: Math.round(rate * 10) / 10 } };
}
