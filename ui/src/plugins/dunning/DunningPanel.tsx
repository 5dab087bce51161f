import './dunning.css';
import { useEffect, useState } from 'preact/hooks';
import { invoke, type DunningDetail, type DunningView } from '../../bridge/bridge';
import { Icon } from '../../components/Icon';
import { SelectField } from '../../components/fields';
import { t } from '../../i18n/i18n';
import { confirm } from '../../services/confirm';
import { guard } from '../../services/guard';
import { notify } from '../../services/notices';
import { useView } from '../../services/views';
import type { PluginPanelProps } from '../views';
import { DunningCustomers } from './DunningCustomers';
import { DunningSettingsForm } from './DunningSettingsForm';

const PAGE = 100;
const keys = ['plugins', 'invoices', 'customers', 'company'] as const;

function Cards({ cards }: { cards: DunningView['cards'] }) {
  return (
    <dl class="dunning-cards" data-testid="dunning-cards">
      <div class="card">
        <dt>{t('dunning.cardOpen')}</dt>
        <dd data-testid="dunning-open">{cards.open.amount}</dd>
        <dd class="hint">{cards.open.count}</dd>
      </div>
      <div class="card">
        <dt>{t('dunning.cardOverdue')}</dt>
        <dd data-testid="dunning-overdue">{cards.overdue.amount}</dd>
        <dd class="hint">{cards.overdue.count}</dd>
      </div>
      {cards.reserve && (
        <div class="card">
          <dt>{t('dunning.cardReserve')}</dt>
          <dd data-testid="dunning-reserve">{cards.reserve.amount}</dd>
          <dd class="hint">{cards.reserve.hint}</dd>
        </div>
      )}
    </dl>
  );
}

/** An action button that says why it is locked. */
function ActionButton(props: { id: string; label: string; icon: string; enabled: boolean; reason: string | null; onClick: () => void }) {
  return (
    <button
      type="button"
      class="button"
      data-testid={props.id}
      disabled={!props.enabled}
      title={props.reason ?? undefined}
      aria-describedby={props.reason ? 'dunning-action-reason' : undefined}
      onClick={props.onClick}
    >
      <Icon name={props.icon} />
      <span>{props.label}</span>
    </button>
  );
}

function Detail({ detail, onLevel, onRecorded }: { detail: DunningDetail; onLevel: (level: number) => void; onRecorded: () => void }) {
  const [preparing, setPreparing] = useState(false);
  const [fallback, setFallback] = useState<string | null>(null);
  useEffect(() => setFallback(null), [detail.invoiceId]);
  const ids = { invoiceId: detail.invoiceId, level: detail.level };
  const reason = [detail.pdf.reason, detail.email.reason].find((text) => text) ?? null;

  const pdf = async () => {
    const done = await guard(() => invoke('core.dunningLetterPdf', ids));
    if (done.ok) notify.success(done.value);
  };
  const copy = async () => {
    const text = await guard(() => invoke('query.dunningLetterText', ids));
    if (!text.ok) return;
    try {
      await navigator.clipboard.writeText(text.value);
      notify.success(t('dunning.copied', { number: detail.number }));
    } catch {
      notify.error(t('dunning.copyFailed'));
    }
  };
  const email = async () => {
    setPreparing(true);
    const handed = await guard(() => invoke('core.dunningEmail', ids));
    setPreparing(false);
    if (handed.ok && !handed.value.composed && handed.value.href) setFallback(handed.value.href);
  };
  const markSent = async () => {
    const done = await guard(() => invoke('core.dunningRecordReminder', ids));
    if (!done.ok) return;
    notify.success(done.value);
    onRecorded();
  };
  const togglePaid = async () => {
    const paid = !detail.paid;
    const sure = await confirm({
      title: t(paid ? 'dunning.confirmPaidTitle' : 'dunning.confirmOpenTitle'),
      message: t(paid ? 'dunning.confirmPaidText' : 'dunning.confirmOpenText', { number: detail.number }),
      confirmLabel: t(paid ? 'dunning.actionMarkPaid' : 'dunning.actionMarkOpen'),
      cancelLabel: t('common.cancel'),
    });
    if (!sure) return;
    const done = await guard(() => invoke('core.dunningSetPaid', { invoiceId: detail.invoiceId, paid }));
    if (done.ok) notify.success(done.value);
  };

  const mailHref = fallback ?? (detail.email.compose ? null : detail.email.href);
  return (
    <section class="dunning-detail card" aria-labelledby="dunning-detail-title" data-testid="dunning-detail">
      <h3 id="dunning-detail-title">{detail.heading}</h3>
      <p class="hint">{detail.customerName}</p>
      {detail.lastDunned && (
        <p class="hint" data-testid="dunning-last">
          {detail.lastDunned}
        </p>
      )}
      <SelectField id="dunning-level" label={t('dunning.level')} value={detail.level} options={detail.levels} onChange={onLevel} />
      <dl class="dunning-figures" data-testid="dunning-figures">
        {detail.rows.map((row) => (
          <div key={row.label} class={row.kind === 'total' ? 'dunning-total' : undefined}>
            <dt>{row.label}</dt>
            <dd>{row.value}</dd>
          </div>
        ))}
      </dl>
      <div class="button-row">
        <ActionButton id="dunning-pdf" label={t('dunning.actionPdf')} icon="file-pdf" enabled={detail.pdf.enabled} reason={detail.pdf.reason} onClick={() => void pdf()} />
        {mailHref && detail.email.enabled ? (
          <a class="button" href={mailHref} data-testid="dunning-mail-link">
            <Icon name="envelope" />
            <span>{t('dunning.actionMail')}</span>
          </a>
        ) : (
          <ActionButton
            id="dunning-email"
            label={detail.email.label}
            icon="envelope"
            enabled={detail.email.enabled && !preparing}
            reason={detail.email.reason}
            onClick={() => void email()}
          />
        )}
        <ActionButton id="dunning-copy" label={t('dunning.actionCopy')} icon="copy" enabled={detail.copy.enabled} reason={detail.copy.reason} onClick={() => void copy()} />
        <ActionButton
          id="dunning-mark-sent"
          label={t('dunning.actionMarkSent')}
          icon="check"
          enabled={detail.markSent.enabled}
          reason={detail.markSent.reason}
          onClick={() => void markSent()}
        />
        <ActionButton
          id="dunning-toggle-paid"
          label={t(detail.paid ? 'dunning.actionMarkOpen' : 'dunning.actionMarkPaid')}
          icon={detail.paid ? 'arrow-counter-clockwise' : 'check-circle'}
          enabled
          reason={null}
          onClick={() => void togglePaid()}
        />
      </div>
      {reason && (
        <p class="hint" id="dunning-action-reason" data-testid="dunning-action-reason">
          {reason}
        </p>
      )}
    </section>
  );
}

function Reminders({ initialInvoiceId }: { initialInvoiceId: string | undefined }) {
  const [invoiceId, setInvoiceId] = useState<string | undefined>(initialInvoiceId);
  const [level, setLevel] = useState<number | undefined>(undefined);
  const [limit, setLimit] = useState(PAGE);
  const args = { ...(invoiceId ? { invoiceId } : {}), ...(level ? { level } : {}), offset: 0, limit };
  const data = useView('query.dunning', args, keys).data;
  if (!data) return <p class="hint">{t('common.loading')}</p>;

  const select = (id: string) => {
    setInvoiceId(id);
    setLevel(undefined); // the choice belongs to the invoice it was made for
  };
  return (
    <div class="dunning-reminders">
      <div class="dunning-main">
        <Cards cards={data.cards} />
        {data.emptyText && (
          <p class="hint empty-state" data-testid="dunning-empty">
            {data.emptyText}
          </p>
        )}
        {data.rows.length > 0 && (
          <ul class="dunning-list" aria-label={t('dunning.invoices')} data-testid="dunning-list">
            {data.rows.map((row) => (
              <li key={row.invoiceId}>
                <button
                  type="button"
                  class={`dunning-row${row.status === 'paid' ? ' dunning-row-paid' : ''}`}
                  aria-pressed={row.selected}
                  data-testid="dunning-row"
                  onClick={() => select(row.invoiceId)}
                >
                  <strong>{row.number}</strong>
                  <span class="hint">{row.line}</span>
                  {row.levelText && <span class="dunning-badge">{row.levelText}</span>}
                  <span class={row.status === 'overdue' ? 'dunning-danger' : 'hint'} data-testid="dunning-status">
                    {row.statusText}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )}
        {data.rowCount > data.rows.length && (
          <button type="button" class="button" data-testid="dunning-more" onClick={() => setLimit(limit + PAGE)}>
            {t('dunning.more')}
          </button>
        )}
        {data.detail ? (
          <Detail detail={data.detail} onLevel={setLevel} onRecorded={() => setLevel(undefined)} />
        ) : (
          data.rows.length > 0 && <p class="hint">{t('dunning.selectInvoice')}</p>
        )}
      </div>
      <DunningSettingsForm settings={data.settings} />
    </div>
  );
}

/** Payments: open and overdue invoices, reminders at three levels, and how each customer pays. */
export function DunningPanel({ params }: PluginPanelProps) {
  const [tab, setTab] = useState<'reminders' | 'customers'>('reminders');
  const invoiceId = typeof params.invoiceId === 'string' ? params.invoiceId : undefined;
  return (
    <div class="dunning-panel" data-testid="dunning-panel">
      <div class="button-row" role="group" aria-label={t('dunning.tabs')}>
        {(['reminders', 'customers'] as const).map((name) => (
          <button
            key={name}
            type="button"
            class={`button${tab === name ? ' button-primary' : ''}`}
            aria-pressed={tab === name}
            data-testid={`dunning-tab-${name}`}
            onClick={() => setTab(name)}
          >
            {t(name === 'reminders' ? 'dunning.tabReminders' : 'dunning.tabCustomers')}
          </button>
        ))}
      </div>
      {tab === 'reminders' ? <Reminders initialInvoiceId={invoiceId} /> : <DunningCustomers />}
    </div>
  );
}
