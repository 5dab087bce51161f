import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../../bridge/bridge';
import { TextField } from '../../components/fields';
import { Icon } from '../../components/Icon';
import { t } from '../../i18n/i18n';
import { useView } from '../../services/views';
import type { PluginPanelProps } from '../views';
import { MailStatusConsole } from './MailStatusConsole';
import { exclusively, failureText, mailBusy, passwordChanges, refusalText, sendOver } from './sending';
import type { MailDraftCheck, MailInvoiceRow, MailPanelView, MailPrefill, MailSentView } from './types';

const PAGE = 100;

interface Draft {
  to: string;
  subject: string;
  text: string;
  pdf: boolean;
  xml: boolean;
}

type Note = { tone: 'success' | 'danger'; text: string } | null;

function InvoiceList({ view, selectedId, onSelect, onMore }: {
  view: MailPanelView;
  selectedId: string | null;
  onSelect: (id: string) => void;
  onMore: () => void;
}) {
  if (view.emptyText) {
    return (
      <p class="hint empty-state" data-testid="mail-empty">
        {view.emptyText}
      </p>
    );
  }
  const row = (invoice: MailInvoiceRow) => (
    <li key={invoice.id} class={invoice.canceled ? 'mail-invoice mail-invoice-canceled' : 'mail-invoice'}>
      <button
        type="button"
        class="mail-invoice-button"
        aria-pressed={invoice.id === selectedId}
        data-testid="mail-invoice"
        data-invoice-id={invoice.id}
        onClick={() => onSelect(invoice.id)}
      >
        <span class="mail-invoice-head">
          <strong>{invoice.number}</strong>
          {invoice.canceled && <span class="badge">{t('mail.canceled')}</span>}
          {invoice.sent && (
            <span class="mail-sent-mark" title={invoice.sentTooltip} data-testid="mail-sent-mark">
              <Icon name="check" />
              <span class="visually-hidden">{invoice.sentTooltip}</span>
            </span>
          )}
        </span>
        <span>
          {invoice.customer} · {invoice.project}
        </span>
        {invoice.sentLine && <span class="hint">{invoice.sentLine}</span>}
        <span class="mail-invoice-figures">
          <span>{invoice.date}</span>
          <span>{invoice.total}</span>
        </span>
      </button>
    </li>
  );
  const shown = view.offset + view.invoices.length;
  return (
    <div class="mail-list">
      <h3 id="mail-invoices-title">{t('mail.invoices')}</h3>
      <ul aria-labelledby="mail-invoices-title" data-testid="mail-invoices">
        {view.invoices.map(row)}
      </ul>
      {shown < view.invoiceCount && (
        <button type="button" class="button" data-testid="mail-more" onClick={onMore}>
          {t('mail.showMore')}
        </button>
      )}
    </div>
  );
}

function SentSummary({ sent, note, onAgain }: { sent: MailSentView; note: Note; onAgain: () => void }) {
  return (
    <section class="mail-sent card" data-testid="mail-sent" aria-labelledby="mail-sent-title">
      <h3 id="mail-sent-title">{sent.title}</h3>
      <p data-testid="mail-sent-headline">{note?.tone === 'success' ? note.text : sent.headline}</p>
      {sent.details && (
        <dl class="mail-sent-details">
          <dt>{t('mail.to')}</dt>
          <dd>{sent.details.to}</dd>
          <dt>{t('mail.subject')}</dt>
          <dd data-testid="mail-sent-subject">{sent.details.subject}</dd>
          <dt>{t('mail.attachments')}</dt>
          <dd>{sent.details.attachments}</dd>
        </dl>
      )}
      {sent.text !== null ? <pre class="mail-sent-text">{sent.text}</pre> : <p class="hint">{sent.note}</p>}
      <button type="button" class="button" data-testid="mail-send-again" onClick={onAgain}>
        <Icon name="arrow-clockwise" />
        <span>{t('mail.sendAgain')}</span>
      </button>
    </section>
  );
}

function Composer({ invoiceId, prefill, view, onSent }: {
  invoiceId: string;
  prefill: MailPrefill;
  view: MailPanelView;
  onSent: (message: string) => void;
}) {
  const [draft, setDraft] = useState<Draft>({ to: prefill.to, subject: prefill.subject, text: prefill.text, pdf: prefill.pdf, xml: prefill.xmlTicked });
  const [note, setNote] = useState<Note>(null);
  const [check, setCheck] = useState<MailDraftCheck>({ blocker: '', unresolved: prefill.unresolved });
  const edit = (changes: Partial<Draft>) => setDraft((old) => ({ ...old, ...changes }));

  useEffect(() => {
    let current = true;
    void invoke('query.mailDraft', { ...draft, invoiceId }).then((answer) => {
      if (current) setCheck(answer as MailDraftCheck);
    });
    return () => {
      current = false;
    };
  }, [draft.to, draft.subject, draft.text, draft.pdf, draft.xml, view.configured, prefill.xml.offered, prefill.xml.valid, invoiceId]);

  const send = async (event: Event) => {
    event.preventDefault();
    setNote(null);
    // What the page sends is recorded by the core whatever view is open when the answer comes.
    const message = await exclusively(async () => {
      let made: { request: unknown; attachments: string[] };
      try {
        made = (await invoke('query.mailInvoiceRequest', { invoiceId, ...draft })) as typeof made;
      } catch (reason) {
        return { failed: refusalText(reason) };
      }
      const outcome = await sendOver(made.request);
      try {
        const sent = await invoke('core.mailInvoiceOutcome', { invoiceId, ...draft, attachments: made.attachments, outcome });
        return { sent };
      } catch (reason) {
        return { failed: refusalText(reason) || (await failureText(outcome)) };
      }
    });
    if (!message) return;
    if (message.sent !== undefined) onSent(message.sent);
    else setNote({ tone: 'danger', text: message.failed ?? '' });
  };

  const blocked = check.blocker !== '' || mailBusy.value;
  return (
    <form class="mail-composer card" data-testid="mail-composer" aria-labelledby="mail-composer-title" onSubmit={(event) => void send(event)}>
      <h3 id="mail-composer-title">{t('mail.composeTitle')}</h3>
      <TextField id="mail-to" label={t('mail.to')} value={draft.to} onInput={(to) => edit({ to })} autocomplete="email" />
      <TextField id="mail-subject" label={t('mail.subject')} value={draft.subject} maxLength={250} onInput={(subject) => edit({ subject })} />
      <div class="field">
        <label for="mail-text">{t('mail.text')}</label>
        <textarea id="mail-text" class="input mail-text" rows={12} maxLength={20000} value={draft.text} data-testid="mail-text" onInput={(event) => edit({ text: event.currentTarget.value })} />
      </div>
      {check.unresolved && (
        <p class="hint" data-testid="mail-unresolved">
          {check.unresolved}
        </p>
      )}
      <fieldset class="mail-attachments">
        <legend>{t('mail.attachments')}</legend>
        <label class="checkbox">
          <input type="checkbox" checked={draft.pdf} data-testid="mail-attach-pdf" onChange={(event) => edit({ pdf: event.currentTarget.checked })} />
          <span>{t('mail.attachPdf')}</span>
        </label>
        {prefill.xml.offered && (
          <label class="checkbox">
            {/* A tick that went stale stays untickable, so the send it blocks can go on without the XML. */}
            <input
              type="checkbox"
              checked={draft.xml}
              disabled={!prefill.xml.valid && !draft.xml}
              data-testid="mail-attach-xml"
              onChange={(event) => edit({ xml: event.currentTarget.checked })}
            />
            <span>{t('mail.attachXml')}</span>
            {prefill.xml.remark && <span class="hint"> {prefill.xml.remark}</span>}
          </label>
        )}
      </fieldset>
      {view.configured && check.blocker && (
        <p class="hint mail-blocker" data-testid="mail-blocker">
          {check.blocker}
        </p>
      )}
      {note && (
        <p class={`mail-note mail-note-${note.tone}`} role="alert" data-testid="mail-result">
          {note.text}
        </p>
      )}
      <p class="hint" data-testid="mail-blind-copy">
        {view.blindCopy}
      </p>
      <button type="submit" class="button button-primary" disabled={blocked} data-testid="mail-send">
        <Icon name="paper-plane-tilt" />
        <span>{t('mail.send')}</span>
      </button>
    </form>
  );
}

/** Email sending: the invoices beside a composer, or the summary of what was sent. */
export function MailPanel(_props: PluginPanelProps) {
  const [selected, setSelected] = useState<string | undefined>(undefined);
  const [again, setAgain] = useState(false);
  const [limit, setLimit] = useState(PAGE);
  const [success, setSuccess] = useState<Note>(null);
  useEffect(() => {
    void invoke('core.mailViewOpened');
  }, []);
  const { data, refresh } = useView('query.mailPanel', { invoiceId: selected, sendAgain: again, offset: 0, limit }, ['plugins', 'invoices', 'customers', 'company']);
  const changes = passwordChanges.value;
  useEffect(() => {
    if (changes > 0) refresh();
  }, [changes]);
  const view = data as MailPanelView | null;
  if (!view) return <p class="hint">{t('common.loading')}</p>;

  const select = (id: string) => {
    setSelected(id);
    setAgain(false);
    setSuccess(null);
  };
  return (
    <div class="mail-panel" data-testid="mail-panel">
      <MailStatusConsole status={view.status} />
      <div class="mail-columns">
        <InvoiceList view={view} selectedId={view.selectedId} onSelect={select} onMore={() => setLimit(limit + PAGE)} />
        {view.sent && <SentSummary sent={view.sent} note={success} onAgain={() => { setSuccess(null); setAgain(true); }} />}
        {view.prefill && view.selectedId && (
          <Composer
            key={`${view.selectedId}:${again}`}
            invoiceId={view.selectedId}
            prefill={view.prefill}
            view={view}
            onSent={(message) => {
              setSuccess({ tone: 'success', text: message });
              setSelected(view.selectedId ?? undefined);
              setAgain(false);
            }}
          />
        )}
        {!view.sent && !view.prefill && (
          <p class="hint" data-testid="mail-select">
            {t('mail.selectInvoice')}
          </p>
        )}
      </div>
    </div>
  );
}
