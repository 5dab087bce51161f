import { useState } from 'preact/hooks';
import { invoke, type Activity, type ActivityScope } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { formatMoney } from '../format/format';
import { numberInputText, parseDecimal } from '../format/parse';
import { language, t } from '../i18n/i18n';
import { guard } from '../services/guard';
import { notify } from '../services/notices';

export const ACTIVITY_NAME_MAX = 100;

export type ActivityContext =
  | { kind: 'project'; projectId: string; defaultActivityId: string | null; scope: ActivityScope }
  | { kind: 'global' };

interface Props {
  activities: Activity[];
  context: ActivityContext;
  currency: 'EUR' | 'USD';
  readOnly: boolean;
}

/** Same comparison as the store's uniqueness rule: case-insensitive with German lower-casing. */
const sameName = (a: string, b: string) => a.trim().toLocaleLowerCase('de-DE') === b.trim().toLocaleLowerCase('de-DE');

/** In scope `global` every new activity is global, also when added from a project card. */
function createsGlobal(context: ActivityContext): boolean {
  return context.kind === 'global' || context.scope === 'global';
}

/** The store falls back to the first selectable activity when the stored default is not one of them. */
export function effectiveDefault(activities: Activity[], defaultId: string | null): string | null {
  const selectable = activities.filter((activity) => !activity.archived);
  return selectable.find((activity) => activity.id === defaultId)?.id ?? selectable[0]?.id ?? null;
}

/** Validation the store would also do, done first so the user gets the list's own wording. */
export function checkNewActivity(
  activities: Activity[],
  context: ActivityContext,
  name: string,
  billable: boolean,
  rateText: string,
): string | null {
  const global = createsGlobal(context);
  const siblings = activities.filter((activity) =>
    global ? activity.projectId === null : context.kind === 'project' && activity.projectId === context.projectId,
  );
  if (name.trim() && siblings.some((activity) => sameName(activity.name, name))) {
    return t(global ? 'activities.duplicateGlobal' : 'activities.duplicateProject');
  }
  if (!global && billable && !(parseDecimal(rateText) >= 0)) return t('activities.rateRequired');
  return null;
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
        maxLength={ACTIVITY_NAME_MAX}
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

function ActivityRow({ activity, props }: { activity: Activity; props: Props }) {
  const { context, readOnly, currency } = props;
  const comma = language.value !== 'en';
  const [editing, setEditing] = useState(false);
  const [name, setName] = useState(activity.name);
  const [rate, setRate] = useState(numberInputText(activity.hourlyRate, comma));
  const [billable, setBillable] = useState(activity.billable);
  const [archived, setArchived] = useState(activity.archived);
  const locked = readOnly || activity.managed === true;

  const save = async (event: Event) => {
    event.preventDefault();
    const hourlyRate = rateOf(rate);
    if (Number.isNaN(hourlyRate)) {
      notify.error(t('common.invalidNumber'));
      return;
    }
    const duplicate = props.activities.some(
      (other) => other.id !== activity.id && other.projectId === activity.projectId && sameName(other.name, name),
    );
    if (duplicate) {
      notify.error(t(activity.projectId === null ? 'activities.duplicateGlobal' : 'activities.duplicateProject'));
      return;
    }
    const result = await guard(
      () => invoke('core.updateActivity', { activityId: activity.id, changes: { name, billable, hourlyRate, archived } }),
      { success: 'notices.activityUpdated' },
    );
    if (result.ok) setEditing(false);
  };

  const isDefault =
    context.kind === 'project' && effectiveDefault(props.activities, context.defaultActivityId) === activity.id;

  if (editing) {
    return (
      <li class="activity-row editing" data-testid="activity-row">
        <form class="activity-edit" onSubmit={save}>
          <ActivityFields
            kind="edit"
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
          checked={isDefault}
          disabled={locked || activity.archived}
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
      {!locked && (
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
          {activity.archived ? (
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
          ) : (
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
  const { activities, context, readOnly } = props;
  const [name, setName] = useState('');
  const [rate, setRate] = useState('');
  const [billable, setBillable] = useState(true);
  const prefix = context.kind === 'project' ? `activity-${context.projectId}` : 'activity-global';

  const add = async (event: Event) => {
    event.preventDefault();
    const problem = checkNewActivity(activities, context, name, billable, rate);
    if (problem) {
      notify.error(problem);
      return;
    }
    const hourlyRate = rateOf(rate);
    if (Number.isNaN(hourlyRate)) {
      notify.error(t('common.invalidNumber'));
      return;
    }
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
      {activities.length === 0 ? (
        <p class="hint">{t('activities.empty')}</p>
      ) : (
        <ul class="rows">
          {activities.map((activity) => (
            <ActivityRow key={`${activity.id}-${activity.updatedAt ?? 0}`} activity={activity} props={props} />
          ))}
        </ul>
      )}
      {!readOnly && (
        <form class="activity-add" onSubmit={add}>
          <ActivityFields
            kind="new"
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
