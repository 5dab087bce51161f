import type { AppSettings, CompanyProfile, ResultOf, SettingsView } from '../../bridge/bridge';
import type { CustomerForm, Draft, FieldValue } from '../draft';

export interface SectionProps {
  view: SettingsView;
  /** The core's judgement of the draft; null until its first answer. */
  judged: ResultOf<'query.settingsDraft'> | null;
  draft: Draft;
  setCompany: (key: keyof CompanyProfile, value: FieldValue) => void;
  setSettings: (key: keyof AppSettings, value: FieldValue) => void;
  setCustomer: (form: CustomerForm | null) => void;
}

/** The value a field shows: what the user typed, else the stored value. */
export function companyValue<K extends keyof CompanyProfile>(props: SectionProps, key: K): FieldValue {
  return props.draft.company[key] ?? (props.view.company[key] as FieldValue);
}

export function settingsValue<K extends keyof AppSettings>(props: SectionProps, key: K): FieldValue {
  return props.draft.settings[key] ?? (props.view.settings[key] as unknown as FieldValue);
}
