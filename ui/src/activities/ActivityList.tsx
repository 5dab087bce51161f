import { useState } from 'preact/hooks';
import { invoke, type ActivityListView, type ActivityRow as Row } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { formatMoney } from '../format/format';
import { numberInputText, parseDecimal } from '../format/parse';
import { language, t } from '../i18n/i18n';
import { guard } from '../services/guard';
import { notify } from '../services/notices';

/** Which list this is: a project's (whose rows choose its default) or the global one. */
export type ActivityContext = { kind: 'project'; projectId: string } | { kind: 'global' };

interface Props {
  list: ActivityListView;
  context: ActivityContext;
  currency: 'EUR' | 'USD';
}

/** Asks the core whether it would take the activity as typed; shows its refusal and says whether to go on. */
async function acceptedByCore(
  context: ActivityContext,
  activityId: string,
  draft: { name: string; billable: boolean; hourlyRate: number | null },
): Promise<boolean> {
  const projectId = context.kind === 'project' ? context.projectId : '';
  const checked = await guard(() => invoke('query.activityDraft', { projectId, activityId, draft }));
  if (!checked.ok) return false;
  if (checked.value.problem === null) return true;
  notify.error(t(checked.value.problem));
  return false;
}

function rateOf(text: string): number | null {
  if (text.trim() === '') return null;
  return parseDecimal(text);
}

type Field<T> = [T, (value: T) => void];

/** The fields both activity forms share: the name, the own hourly rate and the billable switch. */
function ActivityFields(props: {
  kind: 'edit' | 'new';
  name: Field<string>;
  rate: Field<string>;
  billable: Field<boolean>;
  nameMaxLength: number;
  nameLabel: string;
  namePlaceholder?: string;
  ratePlaceholder: string;
}) {
  const [name, setName] = props.name;
  const [rate, setRate] = props.rate;
  const [billable, setBillable] = props.billable;
  return (
    <>
      <input
        class="input"
        value={name}
        maxLength={props.nameMaxLength}
        placeholder={props.namePlaceholder}
        aria-label={props.nameLabel}
        onInput={(event) => setName(event.currentTarget.value)}
        data-testid={`activity-${props.kind}-name`}
      />
      <input
        class="input input-narrow"
        inputMode="decimal"
        value={rate}
        placeholder={props.ratePlaceholder}
        aria-label={t('activities.rate')}
        onInput={(event) => setRate(event.currentTarget.value)}
        data-testid={`activity-${props.kind}-rate`}
      />
      <label class="check">
        <input type="checkbox" checked={billable} onChange={(event) => setBillable(event.currentTarget.checked)} />
        <span>{t('activities.billable')}</span>
      </label>
    </>
  );
}

function ActivityRow({ row, props }: { row: Row; props: Props }) {
  const { activity, can } = row;
  const { context, currency } = props;
  const comma = language.value !== 'en';
  const [editing, setEditing] = useState(false);
  const [name, setName] = useState(activity.name);
  const [rate, setRate] = useState(numberInputText(activity.hourlyRate, comma));
  const [billable, setBillable] = useState(activity.billable);
  const [archived, setArchived] = useState(activity.archived);

  const save = async (event: Event) => {
    event.preventDefault();
    const hourlyRate = rateOf(rate);
    if (Number.isNaN(hourlyRate)) {
      notify.error(t('common.invalidNumber'));
      return;
    }
    if (!(await acceptedByCore(context, activity.id, { name, billable, hourlyRate }))) return;
    const result = await guard(
      () => invoke('core.updateActivity', { activityId: activity.id, changes: { name, billable, hourlyRate, archived } }),
      { success: 'notices.activityUpdated' },
    );
    if (result.ok) setEditing(false);
  };

  if (editing) {
    return (
      <li class="activity-row editing" data-testid="activity-row">
        <form class="activity-edit" onSubmit={save}>
          <ActivityFields
            kind="edit"
            nameMaxLength={props.list.nameMaxLength}
            name={[name, setName]}
            rate={[rate, setRate]}
            billable={[billable, setBillable]}
            nameLabel={t('activities.name')}
            ratePlaceholder={t('activities.projectRate')}
          />
          <label class="check">
            <input type="checkbox" checked={archived} onChange={(event) => setArchived(event.currentTarget.checked)} />
            <span>{t('activities.archived')}</span>
          </label>
          <button type="submit" class="button button-primary button-small" data-testid="activity-edit-save">
            {t('common.save')}
          </button>
          <button type="button" class="button button-small" onClick={() => setEditing(false)}>
            {t('common.cancel')}
          </button>
        </form>
      </li>
    );
  }

  return (
    <li class={`activity-row${activity.archived ? ' archived' : ''}`} data-testid="activity-row" data-activity-id={activity.id}>
      {context.kind === 'project' && (
        <input
          type="radio"
          name={`default-activity-${context.projectId}`}
          checked={row.isDefault}
          disabled={!can.makeDefault}
          aria-label={t('activities.defaultFor', { name: activity.name })}
          title={t('activities.default')}
          data-testid="activity-default"
          onChange={() =>
            void guard(
              () => invoke('core.updateProject', { projectId: context.projectId, changes: { defaultActivityId: activity.id } }),
              { success: 'notices.projectUpdated' },
            )
          }
        />
      )}
      <span class="activity-name">{activity.name}</span>
      <span class="activity-rate">
        {activity.hourlyRate === null ? t('activities.projectRate') : formatMoney(activity.hourlyRate, currency)}
      </span>
      <span class={`tag${activity.billable ? ' tag-ok' : ''}`}>
        {activity.billable ? t('activities.billable') : t('activities.notBillable')}
      </span>
      {activity.archived && <span class="tag">{t('activities.archived')}</span>}
      {can.edit && (
        <span class="row-actions">
          <button
            type="button"
            class="icon-button"
            aria-label={t('activities.editLabel', { name: activity.name })}
            title={t('common.edit')}
            onClick={() => setEditing(true)}
            data-testid="activity-edit"
          >
            <Icon name="pencil-simple" />
          </button>
          {can.reactivate && (
            <button
              type="button"
              class="icon-button"
              aria-label={t('activities.reactivateLabel', { name: activity.name })}
              title={t('activities.reactivate')}
              data-testid="activity-reactivate"
              onClick={() =>
                void guard(() => invoke('core.updateActivity', { activityId: activity.id, changes: { archived: false } }), {
                  success: 'notices.activityUpdated',
                })
              }
            >
              <Icon name="arrow-counter-clockwise" />
            </button>
          )}
          {can.archive && (
            <button
              type="button"
              class="icon-button"
              aria-label={t('activities.archiveLabel', { name: activity.name })}
              title={t('activities.archiveLabel', { name: activity.name })}
              data-testid="activity-archive"
              onClick={() =>
                void guard(() => invoke('core.archiveActivity', { activityId: activity.id }), {
                  success: 'notices.activityArchived',
                })
              }
            >
              <Icon name="archive" />
            </button>
          )}
        </span>
      )}
    </li>
  );
}

export function ActivityList(props: Props) {
  const { list, context } = props;
  const [name, setName] = useState('');
  const [rate, setRate] = useState('');
  const [billable, setBillable] = useState(true);
  const prefix = context.kind === 'project' ? `activity-${context.projectId}` : 'activity-global';

  const add = async (event: Event) => {
    event.preventDefault();
    const hourlyRate = rateOf(rate);
    if (Number.isNaN(hourlyRate)) {
      notify.error(t('common.invalidNumber'));
      return;
    }
    if (!(await acceptedByCore(context, '', { name, billable, hourlyRate }))) return;
    const result = await guard(
      () =>
        invoke('core.addActivity', {
          // The store ignores the project in scope `global`; an empty id means "no project" there.
          projectId: context.kind === 'project' ? context.projectId : '',
          name,
          billable,
          hourlyRate,
        }),
      { success: 'notices.activityCreated' },
    );
    if (result.ok) {
      setName('');
      setRate('');
      setBillable(true);
    }
  };

  return (
    <section class="activity-list" aria-labelledby={`${prefix}-title`} data-testid="activity-list">
      <h4 id={`${prefix}-title`}>{t(context.kind === 'project' ? 'activities.projectTitle' : 'activities.globalTitle')}</h4>
      {list.rows.length === 0 ? (
        <p class="hint">{t('activities.empty')}</p>
      ) : (
        <ul class="rows">
          {list.rows.map((row) => (
            <ActivityRow key={`${row.activity.id}-${row.activity.updatedAt ?? 0}`} row={row} props={props} />
          ))}
        </ul>
      )}
      {list.canAdd && (
        <form class="activity-add" onSubmit={add}>
          <ActivityFields
            kind="new"
            nameMaxLength={list.nameMaxLength}
            name={[name, setName]}
            rate={[rate, setRate]}
            billable={[billable, setBillable]}
            nameLabel={t('activities.newName')}
            namePlaceholder={t('activities.newName')}
            ratePlaceholder={t('activities.rate')}
          />
          <button type="submit" class="button button-small" data-testid="activity-add">
            <Icon name="plus" weight="bold" />
            <span>{t('activities.add')}</span>
          </button>
        </form>
      )}
    </section>
  );
}
