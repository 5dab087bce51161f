import { signal } from '@preact/signals';
import { invoke, toBridgeError, type StartResult } from '../bridge/bridge';
import { flags } from '../services/app-state';
import { confirm } from '../services/confirm';
import { saveTextFile } from '../services/download';
import { t } from '../i18n/i18n';

/** Why the start failed: unreadable stored data (the corrupt-data card) or anything else. */
export type StartFailure =
  | { kind: 'corrupt'; message: string; key: string; raw: string; fileName: string }
  | { kind: 'error'; message: string };

export type StartupPhase =
  | { name: 'locked' }
  | { name: 'loading' }
  | { name: 'ready'; result: StartResult; attempt: number }
  | { name: 'error'; failure: StartFailure };

export const startup = signal<StartupPhase>({ name: 'loading' });
/** The raw data was saved in this session: discarding may proceed even if setting it aside fails. */
export const rawDownloaded = signal(false);
/** Setting the damaged data aside failed; the text tells why. */
export const discardProblem = signal<string | null>(null);

let attempts = 0;

function failureOf(reason: unknown): StartFailure {
  const error = toBridgeError(reason);
  const message = error.message || error.code;
  if (error.code === 'storage-corrupt') {
    return { kind: 'corrupt', message, key: error.details.key ?? '', raw: error.details.raw ?? '', fileName: error.details.fileName ?? '' };
  }
  return { kind: 'error', message };
}

/** The first step: the lock screen when an app password or data encryption is set up, else the start. */
export async function begin(): Promise<void> {
  try {
    const status = await invoke('security.status');
    if (status.locked) {
      startup.value = { name: 'locked' };
      return;
    }
  } catch (reason) {
    startup.value = { name: 'error', failure: failureOf(reason) };
    return;
  }
  await initialise();
}

/** Opens storage and loads the workspace; `limited` forces the degraded mode. */
export async function initialise(limited = false): Promise<void> {
  startup.value = { name: 'loading' };
  discardProblem.value = null;
  try {
    const result = await invoke('storage.initialise', { limited });
    flags.value = { persistFailed: false, storageDegraded: result.degraded };
    startup.value = { name: 'ready', result, attempt: ++attempts };
  } catch (reason) {
    startup.value = { name: 'error', failure: failureOf(reason) };
  }
}

export function downloadRaw(failure: Extract<StartFailure, { kind: 'corrupt' }>): void {
  saveTextFile(failure.fileName, failure.raw, 'application/json');
  rawDownloaded.value = true;
}

/** Asks, sets the damaged data aside and starts again; nothing is removed when it cannot be kept. */
export async function discardDamaged(): Promise<void> {
  const agreed = await confirm({
    title: t('startup.corrupt.confirmTitle'),
    message: t('startup.corrupt.confirmBody'),
    confirmLabel: t('startup.corrupt.discard'),
    cancelLabel: t('common.cancel'),
    tone: 'danger',
    icon: 'trash',
  });
  if (!agreed) return;
  try {
    await invoke('storage.discardCorrupt', { rawSaved: rawDownloaded.value });
  } catch (reason) {
    const error = toBridgeError(reason);
    discardProblem.value = error.code === 'corrupt-not-set-aside' ? t('startup.corrupt.full') : error.message || error.code;
    return;
  }
  await initialise();
}

/** For tests only. */
export function resetStartup(): void {
  startup.value = { name: 'loading' };
  rawDownloaded.value = false;
  discardProblem.value = null;
}
