import { useEffect, useState } from 'preact/hooks';
import { invoke, toBridgeError, type SecurityAction, type SecurityStatus } from '../../bridge/bridge';
import { Icon } from '../../components/Icon';
import { SwitchField, TextField } from '../../components/fields';
import { t } from '../../i18n/i18n';
import { confirm } from '../../services/confirm';
import { notify } from '../../services/notices';
import { useView } from '../../services/views';
import {
  applySecurityAction,
  emptyForm,
  guideSteps,
  prepareSecurityAction,
  reloading,
  securityFailureText,
  type PasswordForm,
} from '../../security/security';

/** App password, lock and data encryption. Every action applies at once; none waits for "Save". */
export function SecuritySection() {
  const [status, setStatus] = useState<SecurityStatus | null>(null);
  const [form, setForm] = useState<PasswordForm>(emptyForm);
  const [busy, setBusy] = useState(false);
  // The switch shows the stored state, not the click: after a cancelled or failed attempt it is drawn
  // anew (the browser has already flipped it), and keeps the keyboard focus.
  const [switchDrawn, setSwitchDrawn] = useState(0);
  useEffect(() => {
    if (switchDrawn > 0) document.getElementById('security-encrypt')?.focus();
  }, [switchDrawn]);

  // The core judges the fields as they are typed; until it has answered, nothing may be submitted.
  const verdict = useView('query.passwordDraft', { purpose: 'appPassword', ...form }).data;
  const refresh = async () => {
    try {
      setStatus(await invoke('security.status'));
    } catch (reason) {
      notify.error(securityFailureText(reason));
    }
  };
  useEffect(() => void refresh(), []);

  if (!status) return <p class="hint">{t('common.loading')}</p>;

  const problems = verdict?.problems ?? [];
  const canSubmit = !busy && verdict?.canSubmit === true;
  const canUseCurrent = !busy && verdict?.canUseCurrent === true;
  const set = (key: keyof PasswordForm) => (value: string) => setForm((old) => ({ ...old, [key]: value }));

  // Checks and derives first; `agree` may then ask the user before anything changes.
  const run = async (action: SecurityAction, password = '', agree?: () => Promise<boolean>) => {
    setBusy(true);
    try {
      await prepareSecurityAction(action, form.current, password);
      if (agree && !(await agree())) return;
      notify.success(await applySecurityAction());
      setForm(emptyForm);
    } catch (reason) {
      notify.error(securityFailureText(reason));
    } finally {
      setBusy(false);
      await refresh();
    }
  };

  const confirmEncryption = () =>
    confirm({
      title: t('security.encryptConfirmTitle'),
      message: t('security.encryptConfirmMessage'),
      confirmLabel: t('security.encryptConfirm'),
      cancelLabel: t('common.cancel'),
      tone: 'danger',
      icon: 'lock-key',
    });

  const switchEncryption = async (on: boolean) => {
    try {
      await run(on ? 'encryptOn' : 'encryptOff', '', on ? confirmEncryption : undefined);
    } finally {
      setSwitchDrawn((count) => count + 1);
    }
  };

  const lockNow = async () => {
    try {
      await invoke('security.lock');
    } catch (reason) {
      notify.error(toBridgeError(reason).message || t('errors.actionFailed'));
      return;
    }
    reloading.reload();
  };

  return (
    <div class="form" aria-busy={busy} data-testid="security-section">
      <p class="hint">{t('security.intro')}</p>
      <div class="security-status">
        <Icon name={status.passwordSet ? 'lock-key' : 'lock-key-open'} weight="bold" />
        <strong data-testid="security-status">{t(status.passwordSet ? 'security.statusOn' : 'security.statusOff')}</strong>
        {status.passwordSet && (
          <button type="button" class="button" onClick={() => void lockNow()} data-testid="security-lock-now">
            <Icon name="lock" />
            <span>{t('security.lockNow')}</span>
          </button>
        )}
      </div>
      <p class="hint">{t('security.statusHint')}</p>

      {!status.encryptionSetUp && (
        <section class="security-guide" data-testid="security-guide">
          <h4>{t('security.guideTitle')}</h4>
          <ol>
            {guideSteps(status.passwordSet, status.encryptionMinLength).map((step) => (
              <li key={step}>{step}</li>
            ))}
          </ol>
          <p class="hint">{t('security.guideNote')}</p>
        </section>
      )}

      {status.passwordSet && (
        <TextField id="security-current" type="password" label={t('security.currentPassword')} value={form.current} autocomplete="current-password" onInput={set('current')} disabled={busy} />
      )}
      <TextField
        id="security-next"
        type="password"
        label={t(status.passwordSet ? 'security.newPassword' : 'security.password')}
        value={form.next}
        autocomplete="new-password"
        onInput={set('next')}
        disabled={busy}
      />
      <TextField id="security-repeat" type="password" label={t('security.repeatPassword')} value={form.repeat} autocomplete="new-password" onInput={set('repeat')} disabled={busy} />
      {problems.length > 0 && (
        <ul class="security-problems hint hint-error" data-testid="security-problems">
          {problems.map((problem) => (
            <li key={problem}>{problem}</li>
          ))}
        </ul>
      )}
      <div class="security-actions">
        <button
          type="button"
          class="button button-primary"
          disabled={!canSubmit}
          onClick={() => void run('setPassword', form.next)}
          data-testid="security-submit"
        >
          <Icon name="key" />
          <span>{t(status.passwordSet ? 'security.changePassword' : 'security.setPassword')}</span>
        </button>
        {status.passwordSet && (
          <button type="button" class="button" disabled={!canUseCurrent} onClick={() => void run('removePassword')} data-testid="security-remove">
            <Icon name="trash" />
            <span>{t('security.removePassword')}</span>
          </button>
        )}
        {busy && <span class="spinner spinner-small" role="status" aria-label={t('common.loading')} data-testid="security-busy" />}
      </div>

      {status.passwordSet && (
        <SwitchField
          key={switchDrawn}
          id="security-encrypt"
          label={t('security.encryptData')}
          checked={status.encryptionSetUp}
          disabled={!canUseCurrent}
          hint={
            <>
              {t('security.encryptDataHint')}
              {!form.current && (
                <>
                  <br />
                  <span data-testid="security-encrypt-needs-current">{t('security.encryptNeedsCurrent')}</span>
                </>
              )}
            </>
          }
          onChange={(on) => void switchEncryption(on)}
        />
      )}
    </div>
  );
}
