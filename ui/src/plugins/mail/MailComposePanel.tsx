import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../../bridge/bridge';
import { TextField } from '../../components/fields';
import { Icon } from '../../components/Icon';
import { t } from '../../i18n/i18n';
import { useView } from '../../services/views';
import { usePanelHooks } from '../panel-controls';
import type { PluginPanelProps } from '../views';
import { MailStatusConsole } from './MailStatusConsole';
import { exclusively, failureText, mailBusy, passwordChanges, refusalText, sendOver } from './sending';
import type { MailComposeView, MailDraftCheck, MailSendRequest } from './types';

interface Attachment {
  filename: string;
  contentType: string;
  contentBase64: string;
  selected?: boolean;
}

interface Compose {
  id: string;
  to: string[];
  cc: string[];
  subject: string;
  text: string;
  attachments: Attachment[];
}

function composeOf(params: Record<string, unknown>): Compose | null {
  const compose = params.compose as Partial<Compose> | undefined;
  if (!compose || typeof compose.id !== 'string') return null;
  return {
    id: compose.id,
    to: compose.to ?? [],
    cc: compose.cc ?? [],
    subject: compose.subject ?? '',
    text: compose.text ?? '',
    attachments: compose.attachments ?? [],
  };
}

function Composer({ compose, controls }: { compose: Compose; controls: PluginPanelProps['controls'] }) {
  const [to, setTo] = useState(compose.to.join(', '));
  const [cc, setCc] = useState(compose.cc.join(', '));
  const [subject, setSubject] = useState(compose.subject);
  const [text, setText] = useState(compose.text);
  const [ticked, setTicked] = useState(() => compose.attachments.map((attachment) => attachment.selected !== false));
  const [failure, setFailure] = useState('');
  const [blocker, setBlocker] = useState('');
  const [done, setDone] = useState(false);
  const composeView = useView('query.mailComposeView', { attachments: compose.attachments }, ['plugins']);
  const view = composeView.data as MailComposeView | null;
  const changes = passwordChanges.value;
  useEffect(() => {
    if (changes > 0) composeView.refresh();
  }, [changes]);

  useEffect(() => {
    let current = true;
    void invoke('query.mailDraft', { to, cc, subject, text }).then((answer) => {
      if (current) setBlocker((answer as MailDraftCheck).blocker);
    });
    return () => {
      current = false;
    };
  }, [to, cc, subject, view?.configured]);

  // A message on its way keeps the panel open: leaving would count it as not sent.
  usePanelHooks(controls, { canClose: () => !mailBusy.value });

  const finish = async (result: Record<string, unknown>) => {
    if (done) return;
    setDone(true);
    await invoke('core.mailComposeDone', { composeId: compose.id, result });
  };

  const send = async (event: Event) => {
    event.preventDefault();
    setFailure('');
    const answer = await exclusively(async () => {
      let request: MailSendRequest;
      try {
        request = ((await invoke('query.mailComposeRequest', { to, cc, subject, text })) as { request: MailSendRequest }).request;
      } catch (reason) {
        return { failed: refusalText(reason) };
      }
      request.attachments = compose.attachments
        .filter((_, index) => ticked[index])
        .map(({ filename, contentType, contentBase64 }) => ({ filename, contentType, contentBase64 }));
      const outcome = await sendOver(request);
      if (!('sent' in outcome)) return { failed: await failureText(outcome) };
      await finish({ sent: true, mock: outcome.mock, to: request.to, cc: request.cc ?? [] });
      return { sent: true };
    });
    if (answer?.failed) setFailure(answer.failed);
  };

  if (!view) return <p class="hint">{t('common.loading')}</p>;
  return (
    <form class="mail-composer card" data-testid="mail-compose" aria-labelledby="mail-compose-title" onSubmit={(event) => void send(event)}>
      <MailStatusConsole status={view.status} />
      <h3 id="mail-compose-title">{t('mail.composeTitle')}</h3>
      <TextField id="mail-compose-to" label={t('mail.to')} value={to} onInput={setTo} />
      <TextField id="mail-compose-cc" label={t('mail.cc')} hint={t('mail.ccHint')} value={cc} onInput={setCc} />
      <TextField id="mail-compose-subject" label={t('mail.subject')} maxLength={250} value={subject} onInput={setSubject} />
      <div class="field">
        <label for="mail-compose-text">{t('mail.text')}</label>
        <textarea id="mail-compose-text" class="input mail-text" rows={10} maxLength={20000} value={text} data-testid="mail-compose-text" onInput={(event) => setText(event.currentTarget.value)} />
      </div>
      {view.attachments.length > 0 && (
        <fieldset class="mail-attachments">
          <legend>{t('mail.attachments')}</legend>
          {view.attachments.map((attachment, index) => (
            <label class="checkbox" key={`${attachment.filename}-${index}`}>
              <input
                type="checkbox"
                checked={ticked[index]}
                data-testid="mail-compose-attachment"
                onChange={(event) => setTicked(ticked.map((value, at) => (at === index ? event.currentTarget.checked : value)))}
              />
              <span>
                {attachment.filename} ({attachment.size})
              </span>
            </label>
          ))}
        </fieldset>
      )}
      {view.configured && blocker && (
        <p class="hint mail-blocker" data-testid="mail-blocker">
          {blocker}
        </p>
      )}
      {failure && (
        <p class="mail-note mail-note-danger" role="alert" data-testid="mail-result">
          {failure}
        </p>
      )}
      <p class="hint">{view.blindCopy}</p>
      <div class="mail-actions">
        <button type="button" class="button" disabled={done || mailBusy.value} data-testid="mail-compose-cancel" onClick={() => void finish({ sent: false })}>
          {t('mail.cancel')}
        </button>
        <button type="submit" class="button button-primary" disabled={done || blocker !== '' || mailBusy.value} data-testid="mail-compose-send">
          <Icon name="paper-plane-tilt" />
          <span>{t('mail.send')}</span>
        </button>
      </div>
    </form>
  );
}

/** The message another area handed over, to check and send; empty without one. */
export function MailComposePanel({ params, controls }: PluginPanelProps) {
  useEffect(() => {
    void invoke('core.mailViewOpened');
  }, []);
  const compose = composeOf(params);
  if (!compose) {
    return (
      <p class="hint empty-state" data-testid="mail-compose-empty">
        {t('mail.noCompose')}
      </p>
    );
  }
  return <Composer key={compose.id} compose={compose} controls={controls} />;
}
