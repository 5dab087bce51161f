import type { AppSettings } from '../../bridge/bridge';
import { SelectField, SwitchField, TextField } from '../../components/fields';
import { t } from '../../i18n/i18n';
import { settingsValue, type SectionProps } from './types';

const minuteSteps = [1, 5, 10, 15, 30] as const;

export function TrackingSection(props: SectionProps) {
  const { setSettings } = props;
  const value = (key: keyof AppSettings) => settingsValue(props, key);
  const from = String(value('timePickerMinTime'));
  const to = String(value('timePickerMaxTime'));
  const rangeValid = props.judged?.blocker !== 'settings.errors.timeRange';
  const toggle = (id: string, key: keyof AppSettings, label: string) => (
    <SwitchField id={id} label={t(label)} checked={Boolean(value(key))} onChange={(on) => setSettings(key, on)} />
  );

  return (
    <div class="form">
      <SelectField<AppSettings['timeInputMode']>
        id="settings-time-input"
        label={t('settings.tracking.timeInput')}
        value={value('timeInputMode') as AppSettings['timeInputMode']}
        options={[
          { value: 'select', label: t('settings.tracking.timeInputSelect') },
          { value: 'native', label: t('settings.tracking.timeInputNative') },
        ]}
        onChange={(mode) => setSettings('timeInputMode', mode)}
      />
      <fieldset class="field field-row">
        <legend>{t('settings.tracking.range')}</legend>
        <TextField id="settings-time-from" type="time" label={t('settings.tracking.from')} value={from} onInput={(text) => setSettings('timePickerMinTime', text)} />
        <TextField id="settings-time-to" type="time" label={t('settings.tracking.to')} value={to} onInput={(text) => setSettings('timePickerMaxTime', text)} />
      </fieldset>
      {!rangeValid && (
        <p class="hint hint-error" role="alert" data-testid="settings-time-range-error">
          {t('settings.errors.timeRange')}
        </p>
      )}
      <SelectField<number>
        id="settings-minute-step"
        label={t('settings.tracking.minuteStep')}
        value={Number(value('timePickerMinuteStep'))}
        options={minuteSteps.map((step) => ({ value: step, label: t('settings.tracking.minutes', { count: step }) }))}
        onChange={(step) => setSettings('timePickerMinuteStep', step)}
      />
      {toggle('settings-idle', 'idleNudgeEnabled', 'settings.tracking.idle')}
      <TextField
        id="settings-idle-minutes"
        inputMode="numeric"
        label={t('settings.tracking.idleMinutes')}
        value={String(value('idleNudgeMinutes'))}
        disabled={!value('idleNudgeEnabled')}
        onInput={(text) => setSettings('idleNudgeMinutes', text)}
      />
      {toggle('settings-two-columns', 'timesheetTwoColumns', 'settings.tracking.twoColumns')}
      {toggle('settings-collapse-notes', 'collapseRepeatedNotes', 'settings.tracking.collapseNotes')}
      {toggle('settings-calendar-jump', 'showCalendarJump', 'settings.tracking.calendarJump')}
      {toggle('settings-confirm-delete', 'confirmEntryDelete', 'settings.tracking.confirmDelete')}
    </div>
  );
}
