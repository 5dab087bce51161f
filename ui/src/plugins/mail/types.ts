/** The mail views' models as the core computes them (their commands answer plain JSON). */

export interface MailStatus {
  key: 'unconfigured' | 'ready';
  tone: 'warn' | 'success';
  title: string;
  detail: string;
  /** The field the settings focus when the line opens them; empty for none. */
  focus: string;
  sendingTitle: string;
  sendingDetail: string;
}

export interface MailInvoiceRow {
  id: string;
  number: string;
  customer: string;
  project: string;
  sentLine: string;
  canceled: boolean;
  sent: boolean;
  sentTooltip: string;
  date: string;
  total: string;
}

export interface MailPrefill {
  to: string;
  subject: string;
  text: string;
  pdf: boolean;
  /** The XRechnung row: shown while the e-invoice plugin is on, disabled with the remark while its model has open items. */
  xml: { offered: boolean; valid: boolean; remark: string };
  xmlTicked: boolean;
  unresolved: string;
}

export interface MailSentView {
  title: string;
  headline: string;
  details: { to: string; subject: string; attachments: string } | null;
  text: string | null;
  note: string | null;
}

export interface MailPanelView {
  status: MailStatus;
  configured: boolean;
  invoices: MailInvoiceRow[];
  offset: number;
  invoiceCount: number;
  emptyText: string | null;
  blindCopy: string;
  selectedId: string | null;
  sent: MailSentView | null;
  prefill: MailPrefill | null;
}

export interface MailDraftCheck {
  blocker: string;
  unresolved: string;
}

export interface MailComposeView {
  attachments: { filename: string; size: string; selected: boolean }[];
  blindCopy: string;
  status: MailStatus;
  configured: boolean;
}

export interface MailForm {
  fromName: string;
  fromAddress: string;
  replyTo: string;
  smtpHost: string;
  smtpSecurity: 'starttls' | 'ssl';
  smtpPort: number;
  smtpUser: string;
  subjectTemplate: string;
  bodyTemplate: string;
}

export interface MailSettingsCheck {
  problems: string[];
  hints: Record<string, string>;
  errors: Record<string, boolean>;
}

export interface MailSettingsView {
  form: MailForm;
  password: string;
  persistent: boolean;
  encrypted: boolean;
  passwordHint: string;
  defaults: { subject: string; body: string };
  placeholders: { name: string; description: string }[];
  check: MailSettingsCheck;
  status: MailStatus;
}

/** A request for the host's `mail_send`, made by the core. */
export interface MailSendRequest {
  attachments: unknown[];
  [field: string]: unknown;
}
