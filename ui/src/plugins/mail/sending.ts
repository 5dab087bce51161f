import { signal } from '@preact/signals';
import { invoke, toBridgeError } from '../../bridge/bridge';

/** A send or test runs: one at a time across the mail views, and the status line says so. */
export const mailBusy = signal(false);

/**
 * Grows whenever the password is stored or forgotten. The password lives outside the workspace, so
 * no change of it reaches the views on its own: they ask again when this grows.
 */
export const passwordChanges = signal(0);

/** The settings section focuses the server field when the status line opens it unconfigured. */
export const focusOnOpen = signal<string>('');

/** The section key the status line opens. */
export const mailSettingsKey = 'plugin:tallyhour.mail:email';

/** What the host answered, in the form the core reads: sent (with its mock flag) or the failure. */
export type SendOutcome = { sent: true; mock: boolean } | { failure: Record<string, string> };

/** The host's refusal `{error, recipient?, field?}` as the core reads it. */
function failureOf(reason: unknown): Record<string, string> {
  const refusal = toBridgeError(reason);
  return { ...refusal.details, error: refusal.details.error ?? refusal.code };
}

/** Hands a request the core made to the host and answers what came back; never throws. */
export async function sendOver(request: unknown): Promise<SendOutcome> {
  try {
    const sent = (await invoke('mail_send', { request })) as { mock?: unknown };
    return { sent: true, mock: sent?.mock === true };
  } catch (reason) {
    return { failure: failureOf(reason) };
  }
}

export async function verifyOver(smtp: unknown): Promise<SendOutcome> {
  try {
    await invoke('mail_verify', { smtp });
    return { sent: true, mock: false };
  } catch (reason) {
    return { failure: failureOf(reason) };
  }
}

/** The user's text for a failed outcome. */
export async function failureText(outcome: SendOutcome): Promise<string> {
  return invoke('query.mailFailure', { failure: 'failure' in outcome ? outcome.failure : {} });
}

/**
 * Runs one send, verify or test; refused (null) while another runs. The flag is set for the whole
 * of it, attachments included.
 */
export async function exclusively<T>(work: () => Promise<T>): Promise<T | null> {
  if (mailBusy.value) return null;
  mailBusy.value = true;
  try {
    return await work();
  } finally {
    mailBusy.value = false;
  }
}

/** A refusal's message (the core's own text), for the result note. */
export function refusalText(reason: unknown): string {
  return toBridgeError(reason).message;
}
