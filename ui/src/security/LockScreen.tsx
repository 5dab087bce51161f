import { useEffect, useRef, useState } from 'preact/hooks';
import { invoke, toBridgeError } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { t } from '../i18n/i18n';
import { confirm } from '../services/confirm';
import { signalReady } from '../services/readiness';
import { reloading, runSecurityAction } from './security';

/** Asks for the app password before anything else is shown; storage starts only after it. */
export function LockScreen({ onUnlocked }: { onUnlocked: () => void }) {
  const [password, setPassword] = useState('');
  const [checking, setChecking] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    // The lock screen must be seen, so it ends the splash at once.
    void signalReady();
    field.current?.focus();
  }, []);

  const unlock = async (event: Event) => {
    event.preventDefault();
    if (!password || checking) return;
    setChecking(true);
    setProblem(null);
    try {
      await runSecurityAction('unlock', '', password);
    } catch (reason) {
      const error = toBridgeError(reason);
      setProblem(error.code === 'wrong-password' ? t('security.wrongPassword') : error.message || error.code);
      setPassword('');
      setChecking(false);
      field.current?.focus();
      return;
    }
    onUnlocked();
  };

  const reset = async () => {
    const agreed = await confirm({
      title: t('security.resetApp'),
      message: t('security.resetMessage'),
      confirmLabel: t('security.deleteEverything'),
      cancelLabel: t('common.cancel'),
      tone: 'danger',
      icon: 'trash',
    });
    if (!agreed) return;
    try {
      await invoke('security.resetApp');
    } catch (reason) {
      const error = toBridgeError(reason);
      setProblem(error.message || error.code);
      return;
    }
    reloading.reload();
  };

  return (
    <main class="startup">
      <form class="card startup-card lock-card" aria-labelledby="lock-title" onSubmit={(event) => void unlock(event)} data-testid="lock-screen">
        <Icon name="lock-key" weight="fill" class="startup-icon" />
        <h1 id="lock-title">{t('security.locked')}</h1>
        <div class="field lock-field">
          <label for="lock-password">{t('security.appPassword')}</label>
          <input
            ref={field}
            id="lock-password"
            class="input"
            type="password"
            autocomplete="current-password"
            value={password}
            aria-invalid={problem ? 'true' : undefined}
            aria-describedby={problem ? 'lock-problem' : undefined}
            onInput={(event) => setPassword(event.currentTarget.value)}
            data-testid="lock-password"
          />
        </div>
        {problem && (
          <p id="lock-problem" class="hint hint-error" role="alert" data-testid="lock-problem">
            {problem}
          </p>
        )}
        <button type="submit" class="button button-primary" disabled={!password || checking} aria-busy={checking} data-testid="lock-unlock">
          {checking ? <span class="spinner spinner-small" aria-hidden="true" /> : <Icon name="lock-key-open" />}
          <span>{t('security.unlock')}</span>
        </button>
        <div class="lock-forgot">
          <span>{t('security.forgot')}</span>
          <button type="button" class="button button-link" onClick={() => void reset()} data-testid="lock-reset">
            {t('security.resetApp')}
          </button>
        </div>
      </form>
    </main>
  );
}
