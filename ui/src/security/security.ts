import { invoke, toBridgeError, type SecurityAction } from '../bridge/bridge';
import { t } from '../i18n/i18n';

export interface PasswordForm {
  current: string;
  next: string;
  repeat: string;
}

export const emptyForm: PasswordForm = { current: '', next: '', repeat: '' };

/**
 * The two steps of the guide "How to encrypt your data" (shown while encryption is not set up);
 * `encryptionMin` is the core's minimum for a password that encrypts.
 */
export function guideSteps(passwordSet: boolean, encryptionMin: number): string[] {
  return passwordSet
    ? [t('security.guideSetStep1'), t('security.guideSetStep2')]
    : [t('security.guideNewStep1', { min: encryptionMin }), t('security.guideNewStep2')];
}

/**
 * The first step of every action of the lock screen and the security settings: the shell checks the
 * passwords and derives the keys on a worker (slow by design). Its refusal ("The current password is
 * wrong.") comes before anything changes, so a confirmation is asked only for what can be carried out.
 */
export function prepareSecurityAction(action: SecurityAction, current: string, password = ''): Promise<null> {
  return invoke('security.prepare', { action, current, password });
}

/** The second step: applies the prepared change where storage lives. Answers the notice of the change. */
export function applySecurityAction(): Promise<string> {
  return invoke('security.apply');
}

/** Both steps without a question in between. */
export async function runSecurityAction(action: SecurityAction, current: string, password = ''): Promise<string> {
  await prepareSecurityAction(action, current, password);
  return applySecurityAction();
}

// Refusals whose message the core words for the user; anything else is unexpected.
const explainedRefusals = new Set([
  'current-password-wrong',
  'app-password-too-short',
  'data-encryption-password-too-short',
  'data-encryption-needs-indexeddb',
  'password-not-saved',
  'wrong-password',
  'encryption-parameters-damaged',
]);

/** What the security settings show for a failed action: the core's own words, else the general failure. */
export function securityFailureText(reason: unknown): string {
  const error = toBridgeError(reason);
  return explainedRefusals.has(error.code) && error.message ? error.message : t('security.saveFailed');
}

/** Starts the page again: the start-up screen then decides anew, with the lock screen if one is due. */
export const reloading = {
  reload: (): void => window.location.reload(),
};
