import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../../bridge/bridge';
import { SelectField, SwitchField, TextField } from '../../components/fields';
import { Icon } from '../../components/Icon';
import { t } from '../../i18n/i18n';
import type { PluginSettingsProps } from '../views';
import { MailStatusConsole } from './MailStatusConsole';
import { exclusively, failureText, focusOnOpen, mailBusy, passwordChanges, refusalText, sendOver, verifyOver } from './sending';
import type { MailForm, MailSettingsCheck, MailSettingsView } from './types';

const defaultPorts: Record<MailForm['smtpSecurity'], number> = { starttls: 587, ssl: 465 };

type Note = { tone: 'success' | 'danger'; text: string } | null;

function Settings({ loaded }: { loaded: MailSettingsView }) {
  const [form, setForm] = useState<MailForm>(loaded.form);
  const [password, setPassword] = useState(loaded.password);
  const [persistent, setPersistent] = useState(loaded.persistent);
  const [reveal, setReveal] = useState(false);
  const [check, setCheck] = useState<MailSettingsCheck>(loaded.check);
  const [status, setStatus] = useState(loaded.status);
  const [note, setNote] = useState<Note>(null);
  // What was saved last, to tell whether the section holds changes not saved yet.
  const [saved, setSaved] = useState(() => JSON.stringify([loaded.form, loaded.password, loaded.persistent]));
  const unsaved = JSON.stringify([form, password, persistent]) !== saved;
  const edit = (changes: Partial<MailForm>) => setForm((old) => ({ ...old, ...changes }));

  useEffect(() => {
    let current = true;
    void invoke('query.mailSettingsCheck', { form }).then((answer) => {
      if (current) setCheck(answer as MailSettingsCheck);
    });
    return () => {
      current = false;
    };
  }, [form]);

  useEffect(() => {
    const focus = focusOnOpen.value;
    focusOnOpen.value = '';
    if (focus) document.getElementById(focus)?.focus();
  }, []);

  const changeSecurity = (smtpSecurity: MailForm['smtpSecurity']) =>
    // A port that was the old choice's default follows; one chosen by hand stays.
    edit({ smtpSecurity, smtpPort: form.smtpPort === defaultPorts[form.smtpSecurity] ? defaultPorts[smtpSecurity] : form.smtpPort });

  const save = async (notice: boolean) => {
    const view = (await invoke('core.saveMailSettings', { form, password, persistent, notice })) as MailSettingsView;
    // The section shows what was stored: the normalised form and where the password went.
    setStatus(view.status);
    setForm(view.form);
    setPassword(view.password);
    setPersistent(view.persistent);
    setSaved(JSON.stringify([view.form, view.password, view.persistent]));
    passwordChanges.value++;
    return view;
  };

  const submit = async (event: Event) => {
    event.preventDefault();
    setNote(null);
    try {
      await save(true);
    } catch (reason) {
      setNote({ tone: 'danger', text: refusalText(reason) });
    }
  };

  const test = (kind: 'verify' | 'send') =>
    void exclusively(async () => {
      setNote(null);
      try {
        await save(false);
        if (kind === 'verify') {
          const { smtp } = (await invoke('query.mailVerifyRequest')) as { smtp: unknown };
          const outcome = await verifyOver(smtp);
          setNote('sent' in outcome ? { tone: 'success', text: t('mail.connectionOk') } : { tone: 'danger', text: await failureText(outcome) });
        } else {
          const { request, address } = (await invoke('query.mailTestRequest')) as { request: unknown; address: string };
          const outcome = await sendOver(request);
          setNote('sent' in outcome ? { tone: 'success', text: t('mail.testSent', { address }) } : { tone: 'danger', text: await failureText(outcome) });
        }
      } catch (reason) {
        setNote({ tone: 'danger', text: refusalText(reason) });
      }
    });

  const forget = async () => {
    setPassword('');
    setPersistent(false);
    setNote({ tone: 'success', text: await invoke('core.forgetMailPassword') });
    setSaved(JSON.stringify([form, '', false]));
    passwordChanges.value++;
    setStatus(((await invoke('query.mailSettings')) as MailSettingsView).status);
  };

  const testable = check.problems.length === 0 && password !== '' && !mailBusy.value;
  const hint = (field: string) => <span class={check.errors[field] ? 'field-error' : undefined}>{check.hints[field]}</span>;
  return (
    <form class="mail-settings" data-testid="mail-settings" onSubmit={(event) => void submit(event)}>
      <MailStatusConsole status={status} />
      <div class="mail-settings-columns">
        <div>
          <fieldset>
            <legend>{t('mail.sender')}</legend>
            <TextField id="mail-from-name" label={t('mail.fromName')} maxLength={200} value={form.fromName} hint={hint('fromName')} onInput={(fromName) => edit({ fromName })} />
            <TextField id="mail-from-address" label={t('mail.fromAddress')} type="email" maxLength={254} value={form.fromAddress} hint={hint('fromAddress')} onInput={(fromAddress) => edit({ fromAddress })} />
            <TextField id="mail-reply-to" label={t('mail.replyTo')} type="email" maxLength={254} value={form.replyTo} hint={hint('replyTo')} onInput={(replyTo) => edit({ replyTo })} />
          </fieldset>
          <fieldset>
            <legend>{t('mail.outgoing')}</legend>
            <TextField id="mail-smtp-host" label={t('mail.smtpHost')} maxLength={253} placeholder={t('mail.smtpHostPlaceholder')} value={form.smtpHost} hint={hint('smtpHost')} onInput={(smtpHost) => edit({ smtpHost })} />
            <SelectField
              id="mail-smtp-security"
              label={t('mail.smtpSecurity')}
              value={form.smtpSecurity}
              hint={hint('smtpSecurity')}
              options={[
                { value: 'starttls', label: t('mail.securityStarttls') },
                { value: 'ssl', label: t('mail.securitySsl') },
              ]}
              onChange={changeSecurity}
            />
            <SelectField
              id="mail-smtp-port"
              label={t('mail.smtpPort')}
              value={form.smtpPort}
              hint={hint('smtpPort')}
              options={[465, 587, 2525].map((port) => ({ value: port, label: String(port) }))}
              onChange={(smtpPort) => edit({ smtpPort })}
            />
            <TextField id="mail-smtp-user" label={t('mail.smtpUser')} maxLength={320} value={form.smtpUser} hint={hint('smtpUser')} onInput={(smtpUser) => edit({ smtpUser })} />
            <div class="mail-password">
              <TextField
                id="mail-smtp-password"
                label={t('mail.password')}
                type={reveal ? 'text' : 'password'}
                maxLength={1024}
                autocomplete="off"
                value={password}
                hint={loaded.passwordHint}
                onInput={setPassword}
              />
              <button type="button" class="button button-icon" aria-pressed={reveal} aria-label={t(reveal ? 'mail.hidePassword' : 'mail.showPassword')} onClick={() => setReveal(!reveal)}>
                <Icon name={reveal ? 'eye-slash' : 'eye'} />
              </button>
            </div>
            {!loaded.encrypted && (
              <SwitchField id="mail-persistent" label={t('mail.persistent')} hint={t('mail.persistentDescription')} checked={persistent} onChange={setPersistent} />
            )}
            {password !== '' && (
              <button type="button" class="button" data-testid="mail-delete-password" onClick={() => void forget()}>
                <Icon name="trash" />
                <span>{t('mail.deletePassword')}</span>
              </button>
            )}
          </fieldset>
        </div>
        <fieldset>
          <legend>{t('mail.templateTitle')}</legend>
          <p class="hint">{t('mail.templateIntro')}</p>
          <TextField id="mail-subject-template" label={t('mail.subject')} maxLength={250} value={form.subjectTemplate} onInput={(subjectTemplate) => edit({ subjectTemplate })} />
          <div class="field">
            <label for="mail-body-template">{t('mail.text')}</label>
            <textarea id="mail-body-template" class="input mail-text" rows={12} maxLength={20000} value={form.bodyTemplate} data-testid="mail-body-template" onInput={(event) => edit({ bodyTemplate: event.currentTarget.value })} />
          </div>
          <h4 id="mail-placeholders-title">{t('mail.placeholderTitle')}</h4>
          <dl class="mail-placeholders" aria-labelledby="mail-placeholders-title">
            {loaded.placeholders.map((placeholder) => (
              <div key={placeholder.name}>
                <dt>
                  <code>{placeholder.name}</code>
                </dt>
                <dd>{placeholder.description}</dd>
              </div>
            ))}
          </dl>
          <button type="button" class="button" data-testid="mail-restore-template" onClick={() => edit({ subjectTemplate: loaded.defaults.subject, bodyTemplate: loaded.defaults.body })}>
            {t('mail.restoreTemplate')}
          </button>
        </fieldset>
      </div>
      {note && (
        <p class={`mail-note mail-note-${note.tone}`} role={note.tone === 'danger' ? 'alert' : 'status'} data-testid="mail-settings-result">
          {note.text}
        </p>
      )}
      <div class="mail-actions">
        <button type="submit" class="button button-primary" disabled={mailBusy.value} data-testid="mail-save">
          {t('mail.save')}
        </button>
        {unsaved && (
          <span class="hint" role="status" data-testid="mail-unsaved">
            {t('settings.unsaved.title')}
          </span>
        )}
        <button type="button" class="button" disabled={!testable} data-testid="mail-test-connection" onClick={() => test('verify')}>
          {t('mail.testConnection')}
        </button>
        <button type="button" class="button" disabled={!testable} data-testid="mail-send-test" onClick={() => test('send')}>
          {t('mail.sendTest')}
        </button>
      </div>
    </form>
  );
}

/** Settings › Email: sender, SMTP access, where the password is kept, and the template. */
export function MailSettingsSection(_props: PluginSettingsProps) {
  const [loaded, setLoaded] = useState<MailSettingsView | null>(null);
  useEffect(() => {
    void invoke('core.mailViewOpened')
      .then(() => invoke('query.mailSettings'))
      .then((view) => setLoaded(view as MailSettingsView));
  }, []);
  if (!loaded) return <p class="hint">{t('common.loading')}</p>;
  return <Settings loaded={loaded} />;
}
