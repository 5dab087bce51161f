import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../bridge/bridge';
import { ChoiceField, TextField } from '../components/fields';
import { Icon } from '../components/Icon';
import { formatElapsed } from '../format/format';
import { useRunningTime } from './elapsed';
import { t } from '../i18n/i18n';
import { guard } from '../services/guard';
import { notify } from '../services/notices';
import { useView } from '../services/views';

const panelKeys = ['activeTimer', 'selectedProjectId', 'projects', 'activities'] as const;
export function TimerPanel() {
  const panel = useView('query.timerPanel', {}, panelKeys).data;
  const [note, setNote] = useState('');
  const [activityId, setActivityId] = useState<string | null>(null);
  const elapsed = useRunningTime(panel?.now ?? null, panel?.running ? panel.startedAt : null);

  // The preselection follows the project; a choice stays while the project offers it.
  useEffect(() => {
    if (!panel || panel.running) return;
    if (!panel.activities.some((choice) => choice.id === activityId)) setActivityId(panel.activityId);
  }, [panel]);

  if (!panel) return null;
  const locked = panel.locked;
  const shownActivity = locked ? panel.activityId : activityId;

  const toggle = async () => {
    if (panel.running) {
      const result = await guard(() => invoke('core.stopTimer', {}), { success: 'timer.stopped' });
      if (result.ok) setNote('');
      return;
    }
    if (!panel.canStart) {
      if (panel.startReason) notify.error(t(panel.startReason));
      return;
    }
    await guard(() => invoke('core.startTimer', activityId === null ? { note } : { note, activityId }), {
      success: 'timer.started',
    });
  };

  return (
    <section class={`timer-panel${panel.running ? ' timer-running' : ''}`} aria-labelledby="timer-heading" data-testid="timer-panel">
      <h2 id="timer-heading" class="visually-hidden">
        {t('timerPanel.title')}
      </h2>
      <div class="timer-row">
        <button
          type="button"
          class={`button timer-toggle ${panel.running ? 'button-danger' : 'button-primary'}`}
          data-testid="timer-toggle"
          disabled={!panel.running && !panel.canStart}
          title={!panel.running && panel.startReason ? t(panel.startReason) : undefined}
          onClick={toggle}
        >
          <Icon name={panel.running ? 'stop' : 'play'} weight="fill" />
          <span>{t(panel.running ? 'timerPanel.stop' : 'timerPanel.start')}</span>
        </button>
        <div class="timer-status" aria-live="polite">
          {panel.running && (
            <>
              <span class="timer-label">{t('timerPanel.runningFor')}</span>{' '}
              <span data-testid="timer-status">{panel.status}</span>
            </>
          )}
        </div>
        <output class="timer-elapsed" data-testid="timer-elapsed" aria-label={t('timerPanel.elapsed')}>
          {formatElapsed(elapsed ?? 0)}
        </output>
      </div>
      <div class="timer-fields">
        <TextField
          id="timer-note"
          label={t('timerPanel.note')}
          maxLength={panel.noteMaxLength}
          placeholder={t('timerPanel.notePlaceholder')}
          value={locked ? panel.note : note}
          disabled={locked}
          onInput={setNote}
        />
        <ChoiceField
          id="timer-activity"
          label={t('timerPanel.activity')}
          disabled={locked}
          value={shownActivity}
          choices={panel.activities}
          onChange={setActivityId}
        />
      </div>
    </section>
  );
}
