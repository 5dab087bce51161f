import type { OnboardingCompany, OnboardingPlugin } from '../bridge/bridge';
import { parseDecimal } from '../format/parse';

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
