import type { AppSettings, ArgsOf, CompanyProfile, Customer } from '../bridge/bridge';
import { parseDecimal } from '../format/parse';

/** What the user typed; only fields that were touched appear. Numbers stay text until saving. */
export type FieldValue = string | boolean | number;
export type CompanyDraft = Partial<Record<keyof CompanyProfile, FieldValue>>;
export type SettingsDraft = Partial<Record<keyof AppSettings, FieldValue>>;

export interface CustomerForm {
  /** null while the form describes a new customer. */
  id: string | null;
  name: string;
  address: string;
  email: string;
  number: string;
}

export interface Draft {
  company: CompanyDraft;
  settings: SettingsDraft;
  customer: CustomerForm | null;
}

export const emptyDraft: Draft = { company: {}, settings: {}, customer: null };

const numericCompany = new Set<keyof CompanyProfile>(['vatRate', 'nextInvoiceNumber', 'paymentTermDays', 'invoiceInlineItemLimit']);
const numericSettings = new Set<keyof AppSettings>(['idleNudgeMinutes', 'timePickerMinuteStep']);

export class InvalidNumber extends Error {
  constructor(readonly field: string) {
    super(field);
  }
}

function typed<T extends object>(stored: T, draft: Partial<Record<keyof T, FieldValue>>, numeric: Set<keyof T>): Partial<T> {
  const changes: Partial<T> = {};
  for (const key of Object.keys(draft) as (keyof T)[]) {
    let value = draft[key] as unknown;
    if (numeric.has(key) && typeof value === 'string') {
      const number = parseDecimal(value);
      if (Number.isNaN(number)) throw new InvalidNumber(String(key));
      value = number;
    }
    if (value !== stored[key]) (changes as Record<keyof T, unknown>)[key] = value;
  }
  return changes;
}

/** The changed company fields as the core takes them; throws InvalidNumber for unreadable numbers. */
export function companyChanges(stored: CompanyProfile, draft: CompanyDraft): Partial<CompanyProfile> {
  return typed(stored, draft, numericCompany);
}

export function settingsChanges(stored: AppSettings, draft: SettingsDraft): Partial<AppSettings> {
  return typed(stored, draft, numericSettings);
}

const customerFields = ['name', 'address', 'email', 'number'] as const;

export function customerFormFor(customer: Customer | null): CustomerForm {
  return customer
    ? { id: customer.id, name: customer.name, address: customer.address, email: customer.email, number: customer.number }
    : { id: null, name: '', address: '', email: '', number: '' };
}

/** A new customer counts as a change once anything is typed; an existing one once a field differs. */
export function customerChanged(form: CustomerForm | null, customers: readonly Customer[]): boolean {
  if (!form) return false;
  const stored = form.id === null ? null : customers.find((customer) => customer.id === form.id);
  if (form.id !== null && !stored) return false;
  const base = customerFormFor(stored ?? null);
  return customerFields.some((field) => form[field] !== base[field]);
}

function lenientChanges<T extends object>(fn: () => Partial<T>): boolean {
  try {
    return Object.keys(fn()).length > 0;
  } catch {
    // An unreadable number is a change too: the user typed something the stored value is not.
    return true;
  }
}

export function isDirty(draft: Draft, company: CompanyProfile, settings: AppSettings, customers: readonly Customer[]): boolean {
  return (
    lenientChanges(() => companyChanges(company, draft.company)) ||
    lenientChanges(() => settingsChanges(settings, draft.settings)) ||
    customerChanged(draft.customer, customers)
  );
}

/**
 * What the core judges of the draft (the next invoice number, what blocks saving): the typed
 * fields it looks at, numbers read where they can be, the customer form only while it changes
 * something.
 */
export function draftQuery(draft: Draft, customers: readonly Customer[]): ArgsOf<'query.settingsDraft'> {
  const company: Record<string, unknown> = {};
  if (draft.company.invoiceNumberPrefix !== undefined) company['invoiceNumberPrefix'] = String(draft.company.invoiceNumberPrefix);
  const next = draft.company.nextInvoiceNumber;
  const nextNumber = typeof next === 'string' ? parseDecimal(next) : next;
  if (typeof nextNumber === 'number' && !Number.isNaN(nextNumber)) company['nextInvoiceNumber'] = nextNumber;
  const settings: Record<string, unknown> = {};
  for (const key of ['timePickerMinTime', 'timePickerMaxTime'] as const) {
    if (draft.settings[key] !== undefined) settings[key] = String(draft.settings[key]);
  }
  const customer = customerChanged(draft.customer, customers) ? draft.customer : null;
  return { company, settings, customer };
}
