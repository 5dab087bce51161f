import { useEffect, useState } from 'preact/hooks';
import { invoke, type ConsistencyGroup, type ConsistencyRow, type ConsistencyView } from '../../bridge/bridge';
import { SelectField, SwitchField } from '../../components/fields';
import { Icon } from '../../components/Icon';
import { formatLocale, t } from '../../i18n/i18n';
import { guard } from '../../services/guard';
import { notify } from '../../services/notices';
import { useView } from '../../services/views';
import type { PluginPanelProps } from '../views';
import { FindingFix } from './FindingFix';

type Severity = 'error' | 'warning' | 'tip';

/** Every change of the workspace can change the findings. */
const WATCHED = ['plugins', 'customers', 'projects', 'activities', 'entries', 'invoices', 'company'] as const;
/** How soon the panel asks again while the worker checks. */
const RUNNING_POLL_MS = 100;
/** How many more rows "Show more" opens. */
const PAGE = 50;

const severities: readonly [Severity, string][] = [
  ['error', 'consistency.errors'],
  ['warning', 'consistency.warnings'],
  ['tip', 'consistency.tips'],
];

function dateText(epochMs: number): string {
  return new Intl.DateTimeFormat(formatLocale(), { weekday: 'short', day: 'numeric', month: 'short', year: 'numeric' }).format(
    new Date(epochMs),
  );
}

function clockText(epochMs: number): string {
  return new Intl.DateTimeFormat(formatLocale(), { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }).format(new Date(epochMs));
}

function spanText(start: number, end: number): string {
  return `${clockText(start)}–${clockText(end)}`;
}

async function dismiss(args: { findingId?: string; rule?: string }): Promise<void> {
  const done = await guard(() => invoke('core.dismissConsistencyFindings', args));
  if (!done.ok || done.value === 0) return;
  const undo = {
    label: t('consistency.undo'),
    run: () =>
      void guard(() => invoke('core.restoreConsistencyFindings', {}), {
        success: (count) => ({ key: 'consistency.restored', params: { count } }),
      }),
  };
  notify.success(args.findingId ? t('consistency.dismissedOne') : t('consistency.dismissedMany', { count: done.value }), undo);
}

function FindingRow({ row, label }: { row: ConsistencyRow; label: string }) {
  const when =
    row.start !== null && row.end !== null
      ? [dateText(row.start), spanText(row.start, row.end), ...(row.count !== null ? [t('consistency.entriesCount', { count: row.count })] : [])].join(' · ')
      : null;
  return (
    <li class={`consistency-row${row.dismissed ? ' consistency-row-dismissed' : ''}`} data-testid="consistency-row" data-finding={row.id}>
      <div class="consistency-row-head">
        <strong>{row.label}</strong>
        {when && <span class="hint">{when}</span>}
        {row.dismissed && <span class="badge">{t('consistency.dismissedMark')}</span>}
      </div>
      {row.lines.length > 0 && (
        <ul class="consistency-lines">
          {row.lines.map((line, index) => (
            <li key={index}>{[spanText(line.start, line.end), line.text].join(' · ')}</li>
          ))}
        </ul>
      )}
      {row.fixRefusal && <p class="hint">{row.fixRefusal}</p>}
      <div class="consistency-row-actions">
        {row.fix && <FindingFix findingId={row.id} fix={row.fix} label={row.label || label} />}
        {row.lines.length > 0 && (
          <button
            type="button"
            class="button"
            data-testid="consistency-show-calendar"
            onClick={() => void guard(() => invoke('core.showConsistencyInCalendar', { findingId: row.id }))}
          >
            <Icon name="calendar-dots" />
            <span>{t('consistency.showInCalendar')}</span>
          </button>
        )}
        {row.dismissed ? (
          <button
            type="button"
            class="button button-ghost"
            data-testid="consistency-restore"
            onClick={() =>
              void guard(() => invoke('core.restoreConsistencyFindings', { findingId: row.id }), {
                success: (count) => ({ key: 'consistency.restored', params: { count } }),
              })
            }
          >
            {t('consistency.restore')}
          </button>
        ) : (
          <button type="button" class="button button-ghost" data-testid="consistency-dismiss" onClick={() => void dismiss({ findingId: row.id })}>
            {t('consistency.dismiss')}
          </button>
        )}
      </div>
    </li>
  );
}

function GroupView({ group, toggle, more }: { group: ConsistencyGroup; toggle: () => void; more: () => void }) {
  const bodyId = `consistency-group-${group.rule.replace(/[^a-z-]/g, '-')}`;
  const title = (
    <>
      <span class={`consistency-severity consistency-severity-${group.severity}`}>{group.severityLabel}</span>
      <span class="consistency-group-title">{group.title}</span>
      <span class="badge">{group.count}</span>
    </>
  );
  return (
    <section class="consistency-group card" data-testid="consistency-group" data-rule={group.rule}>
      <h4 class="consistency-group-head">
        {group.count > 1 ? (
          <button type="button" class="button button-ghost" aria-expanded={group.open} aria-controls={bodyId} onClick={toggle} data-testid="consistency-group-toggle">
            <Icon name={group.open ? 'caret-down' : 'caret-right'} />
            {title}
          </button>
        ) : (
          title
        )}
      </h4>
      <p>{group.explanation}</p>
      <p class="hint">{group.action}</p>
      {group.canDismiss && (
        <button type="button" class="button button-ghost" data-testid="consistency-dismiss-group" onClick={() => void dismiss({ rule: group.rule })}>
          {t('consistency.dismissGroup')}
        </button>
      )}
      {group.open && (
        <ul class="consistency-rows" id={bodyId}>
          {group.findings.map((row) => (
            <FindingRow key={row.id} row={row} label={group.title} />
          ))}
        </ul>
      )}
      {group.open && group.more > 0 && (
        <button type="button" class="button" data-testid="consistency-more" onClick={more}>
          {t('consistency.showMore', { count: group.more })}
        </button>
      )}
    </section>
  );
}

function Side({
  data,
  severity,
  setSeverity,
  category,
  setCategory,
  showDismissed,
  setShowDismissed,
}: {
  data: ConsistencyView;
  severity: Severity | '';
  setSeverity: (value: Severity | '') => void;
  category: string;
  setCategory: (value: string) => void;
  showDismissed: boolean;
  setShowDismissed: (value: boolean) => void;
}) {
  const settings = (changes: { notifyOnStartup?: boolean; overlapScope?: string }) => void guard(() => invoke('core.setConsistencySettings', changes));
  return (
    <div class="consistency-side" data-testid="consistency-side">
      <section aria-labelledby="consistency-severities">
        <h3 id="consistency-severities">{t('consistency.severitySummary')}</h3>
        <div class="consistency-buttons">
          {severities.map(([value, key]) => (
            <button
              key={value}
              type="button"
              class="button"
              aria-pressed={severity === value}
              data-testid={`consistency-severity-${value}`}
              onClick={() => setSeverity(severity === value ? '' : value)}
            >
              {t(key)} <span class="badge">{data.counts[value]}</span>
            </button>
          ))}
          <button type="button" class="button button-ghost" disabled={severity === ''} onClick={() => setSeverity('')}>
            {t('consistency.allSeverities')}
          </button>
        </div>
      </section>
      <section aria-labelledby="consistency-categories">
        <h3 id="consistency-categories">{t('consistency.categoriesLabel')}</h3>
        <div class="consistency-buttons consistency-categories">
          {data.categories.map((entry) => (
            <button
              key={entry.id}
              type="button"
              class="button button-ghost"
              aria-pressed={category === entry.id}
              data-testid={`consistency-category-${entry.id}`}
              onClick={() => setCategory(entry.id)}
            >
              <span>{entry.label}</span> <span class="badge">{entry.count}</span>
            </button>
          ))}
        </div>
      </section>
      <SwitchField
        id="consistency-show-dismissed"
        label={t('consistency.showDismissed', { count: data.counts.dismissed })}
        checked={showDismissed}
        onChange={setShowDismissed}
      />
      <SwitchField
        id="consistency-notify"
        label={t('consistency.notifyOnStartup')}
        checked={data.settings.notifyOnStartup}
        onChange={(notifyOnStartup) => settings({ notifyOnStartup })}
      />
      <SelectField
        id="consistency-overlap-scope"
        label={t('consistency.overlapScope')}
        value={data.settings.overlapScope}
        options={[
          { value: 'all', label: t('consistency.overlapAll') },
          { value: 'project', label: t('consistency.overlapProject') },
          { value: 'activity', label: t('consistency.overlapActivity') },
        ]}
        onChange={(overlapScope) => settings({ overlapScope })}
      />
      <p class="hint">{t('consistency.localNote')}</p>
    </div>
  );
}

/** Data quality: the check's findings by group with their fixes, filters and dismissals. */
export function ConsistencyCheckPanel(_props: PluginPanelProps) {
  const [category, setCategory] = useState('all');
  const [severity, setSeverity] = useState<Severity | ''>('');
  const [showDismissed, setShowDismissed] = useState(false);
  const [open, setOpen] = useState<Record<string, number>>({});
  const { data, refresh } = useView('query.consistency', { category, severity, showDismissed, open }, WATCHED);

  // Opening the panel checks at once.
  useEffect(() => void guard(() => invoke('core.runConsistencyCheck', {})), []);
  // The worker's result arrives without a change of the workspace: ask again until it is there.
  useEffect(() => {
    if (!data?.running) return;
    const timer = setTimeout(refresh, RUNNING_POLL_MS);
    return () => clearTimeout(timer);
  }, [data]);

  if (!data) return <p class="hint">{t('common.loading')}</p>;

  const large = data.groups.filter((group) => group.count > 1);
  const allOpen = large.length > 0 && large.every((group) => group.open);
  const expandOrCollapse = () =>
    setOpen(allOpen ? {} : Object.fromEntries(large.map((group) => [group.rule, Math.max(open[group.rule] ?? 0, PAGE)])));
  const toggle = (rule: string) =>
    setOpen((old) => {
      const { [rule]: was, ...rest } = old;
      return was ? rest : { ...rest, [rule]: PAGE };
    });
  const more = (rule: string) => setOpen((old) => ({ ...old, [rule]: (old[rule] ?? PAGE) + PAGE }));

  return (
    <div class="consistency-panel" data-testid="consistency-panel">
      <Side
        data={data}
        severity={severity}
        setSeverity={setSeverity}
        category={category}
        setCategory={setCategory}
        showDismissed={showDismissed}
        setShowDismissed={setShowDismissed}
      />
      <div class="consistency-main">
        <div class="consistency-head">
          <div>
            <h3 data-testid="consistency-title">{data.head.title}</h3>
            <p class="hint" data-testid="consistency-summary">
              {data.head.summary}
              {' · '}
              {data.lastRunAt > 0 ? t('consistency.lastRun', { time: `${dateText(data.lastRunAt)} ${clockText(data.lastRunAt)}` }) : t('consistency.notRunYet')}
            </p>
          </div>
          <div class="consistency-buttons">
            {large.length > 0 && (
              <button type="button" class="button" onClick={expandOrCollapse} data-testid="consistency-expand">
                {t('consistency.expandCollapse')}
              </button>
            )}
            <button
              type="button"
              class="button button-primary"
              disabled={data.running}
              data-testid="consistency-run"
              onClick={() => void guard(() => invoke('core.runConsistencyCheck', {}))}
            >
              <Icon name="arrows-clockwise" />
              <span>{data.running ? t('consistency.checking') : t('consistency.runAgain')}</span>
            </button>
          </div>
        </div>
        {data.empty && (
          <div class="empty-state" data-testid="consistency-empty">
            <h4>{data.empty.title}</h4>
            <p class="hint">{data.empty.text}</p>
          </div>
        )}
        {data.groups.map((group) => (
          <GroupView key={group.rule} group={group} toggle={() => toggle(group.rule)} more={() => more(group.rule)} />
        ))}
      </div>
    </div>
  );
}
