import { invoke, toBridgeError, type SecurityAction } from '../bridge/bridge';
import { t } from '../i18n/i18n';

/** Lengths count characters (code points), as the core counts them. */
export function characters(text: string): number {
  return Array.from(text).length;
}

export interface PasswordForm {
  current: string;
  next: string;
  repeat: string;
}

export const emptyForm: PasswordForm = { current: '', next: '', repeat: '' };

/** What the form shows under its fields while the user types; nothing for fields still empty. */
export function formProblems(form: PasswordForm, min: number): string[] {
  const problems: string[] = [];
  if (form.next && characters(form.next) < min) problems.push(t('security.minLength', { min }));
  if (form.repeat && form.repeat !== form.next) problems.push(t('security.mismatch'));
  return problems;
}

export interface FormState {
  busy: boolean;
  passwordSet: boolean;
  min: number;
}

/** "Set password" / "Change password" */
export function canSubmit(form: PasswordForm, state: FormState): boolean {
  return (
    !state.busy &&
    characters(form.next) >= state.min &&
    form.next === form.repeat &&
    (!state.passwordSet || form.current.length > 0)
  );
}

/** "Remove password" and the "Encrypt data" switch need the current password typed in. */
export function canUseCurrent(form: PasswordForm, state: FormState): boolean {
  return !state.busy && state.passwordSet && form.current.length > 0;
}

/**
 * The two steps of the guide "How to encrypt your data" (shown while encryption is not set up);
 * `encryptionMin` is the core's minimum for a password that encrypts.
 */
export function guideSteps(passwordSet: boolean, encryptionMin: number): string[] {
  return passwordSet
    ? [t('security.guideSetStep1'), t('security.guideSetStep2')]
    : [t('security.guideNewStep1', { min: encryptionMin }), t('security.guideNewStep2')];
}

export interface PromptCheck {
  creating: boolean;
  min: number;
}

/** The password prompt's checks in creating mode; opening an existing secret checks nothing. */
export function promptProblems(password: string, repeat: string, check: PromptCheck): string[] {
  if (!check.creating) return [];
  const problems: string[] = [];
  if (password && characters(password) < check.min) problems.push(t('security.passwordMinLength', { min: check.min }));
  if (repeat && repeat !== password) problems.push(t('security.promptMismatch'));
  return problems;
}

export function canSubmitPrompt(password: string, repeat: string, check: PromptCheck & { busy: boolean }): boolean {
  if (check.busy || !password) return false;
  return !check.creating || (characters(password) >= check.min && password === repeat);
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
