import { useState } from 'preact/hooks';
import { invoke, type TimesheetFilterView } from '../bridge/bridge';
import { SelectField } from '../components/fields';
import { deleteSelectedEntries } from '../entries/confirm-delete';
import { t } from '../i18n/i18n';
import { confirm } from '../services/confirm';
import { guard } from '../services/guard';
import { useView } from '../services/views';
import { EntryTagSlot } from '../entries/EntryTagSlot';
import { pluginContributions } from '../plugins/state';

/** Marks a field of the batch bar that stays as it is ("No activity" is the empty id). */
const UNCHANGED = '*';

interface BatchBarProps {
  view: TimesheetFilterView;
  entryIds: string[];
  /** The project chosen for the selection ("" for unchanged); the core lists its activities. */
  projectId: string;
  onProject: (projectId: string) => void;
  onDone: () => void;
}

/** "Selection": project, activity and billability for every selected entry, or deleting them. */
export function BatchBar({ view, entryIds, projectId, onProject, onDone }: BatchBarProps) {
  const [activityId, setActivityId] = useState(UNCHANGED);
  const [billable, setBillable] = useState(UNCHANGED);
  const [tagChanges, setTagChanges] = useState<Record<string, boolean>>({});
  const offered = pluginContributions.value?.entryTagging !== undefined;
  const tagging = useView('query.entryTagSlots', { entryIds: [] }, ['plugins'], offered).data?.tagging ?? null;
  const count = entryIds.length;
  const unchanged = { value: UNCHANGED, label: t('timesheet.batch.unchanged') };

  const apply = async () => {
    const patch: { projectId?: string; activityId?: string; billable?: boolean } = {};
    if (projectId) patch.projectId = projectId;
    if (activityId !== UNCHANGED) patch.activityId = activityId;
    if (billable !== UNCHANGED) patch.billable = billable === 'yes';
    // The tag changes go first; a refused one stops the batch.
    for (const [tagId, on] of Object.entries(tagChanges)) {
      const changed = await guard(() => invoke('core.setEntryTag', { entryIds, tagId, on }));
      if (!changed.ok) return;
    }
    setTagChanges({});
    if (Object.keys(patch).length === 0) {
      onDone();
      return;
    }
    if (patch.projectId) {
      const project = view.batch.projects.find((choice) => choice.value === projectId)?.label ?? '';
      const yes = await confirm({
        title: t('timesheet.batch.changeProject'),
        message: t('timesheet.batch.confirmProject', { count, project }),
        confirmLabel: t('timesheet.batch.apply'),
        cancelLabel: t('common.cancel'),
      });
      if (!yes) return;
    }
    const result = await guard(() => invoke('core.batchUpdateEntries', { entryIds, patch }), {
      success: (answer) => ({ key: answer.notice, kind: answer.skipped > 0 ? 'info' : 'success' }),
    });
    if (!result.ok) return;
    setActivityId(UNCHANGED);
    setBillable(UNCHANGED);
    onDone();
  };

  const remove = async () => {
    if (await deleteSelectedEntries(entryIds)) onDone();
  };

  const anything = projectId !== '' || activityId !== UNCHANGED || billable !== UNCHANGED || Object.keys(tagChanges).length > 0;
  return (
    <section class="timesheet-batch" aria-labelledby="timesheet-batch-title" data-testid="timesheet-batch">
      <h3 id="timesheet-batch-title">{t('timesheet.batch.selection')}</h3>
      <span data-testid="timesheet-batch-count">{t('timesheet.batch.count', { count })}</span>
      {offered && tagging && (
        <EntryTagSlot
          entryIds={entryIds}
          disabled={!tagging.writable}
          testId="timesheet-batch-tags"
          pending={{ changes: tagChanges, change: (tagId, on) => setTagChanges({ ...tagChanges, [tagId]: on }) }}
        />
      )}
      <SelectField
        id="timesheet-batch-project"
        label={t('timesheet.batch.changeProject')}
        value={projectId || UNCHANGED}
        options={[unchanged, ...view.batch.projects]}
        onChange={(value) => {
          onProject(value === UNCHANGED ? '' : value);
          setActivityId(UNCHANGED);
        }}
      />
      <SelectField
        id="timesheet-batch-activity"
        label={t('timesheet.batch.changeActivity')}
        value={activityId}
        options={[unchanged, ...view.batch.activities]}
        onChange={setActivityId}
      />
      <SelectField
        id="timesheet-batch-billable"
        label={t('timesheet.batch.billable')}
        value={billable}
        options={[unchanged, { value: 'yes', label: t('timesheet.batch.yes') }, { value: 'no', label: t('timesheet.batch.no') }]}
        onChange={setBillable}
      />
      <button type="button" class="button button-primary" data-testid="timesheet-batch-apply" disabled={!anything} onClick={apply}>
        {t('timesheet.batch.apply')}
      </button>
      <button type="button" class="button button-danger" data-testid="timesheet-batch-delete" onClick={remove}>
        {t('timesheet.batch.delete')}
      </button>
      <button type="button" class="button button-ghost" data-testid="timesheet-batch-clear" onClick={onDone}>
        {t('timesheet.batch.clear')}
      </button>
    </section>
  );
}
