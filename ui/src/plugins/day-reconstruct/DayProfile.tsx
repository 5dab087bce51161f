import { invoke } from '../../bridge/bridge';
import { SwitchField, TextField } from '../../components/fields';
import { t } from '../../i18n/i18n';
import { guard } from '../../services/guard';
import type { ProfileDayValue, ProfileValue, ProfileView, RangeValue } from './types';
import { showOutcome, type Outcome } from './outcome';

const weekdays = ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'] as const;

/** The breaks of a day: start, end and label each, with their removal. */
export function BreakRows({ idPrefix, breaks, onChange }: { idPrefix: string; breaks: RangeValue[]; onChange: (breaks: RangeValue[]) => void }) {
  const change = (index: number, changes: Partial<RangeValue>) => onChange(breaks.map((item, at) => (at === index ? { ...item, ...changes } : item)));
  return (
    <>
      {breaks.map((item, index) => (
        <div class="field-row" key={index}>
          <TextField id={`${idPrefix}-break-${index}-start`} label={t('dayReconstruct.breakStart')} type="time" value={item.start} onInput={(start) => change(index, { start })} />
          <TextField id={`${idPrefix}-break-${index}-end`} label={t('dayReconstruct.breakEnd')} type="time" value={item.end} onInput={(end) => change(index, { end })} />
          <TextField id={`${idPrefix}-break-${index}-label`} label={t('dayReconstruct.label')} value={item.label} onInput={(label) => change(index, { label })} />
          <button type="button" class="button button-ghost" onClick={() => onChange(breaks.filter((_, at) => at !== index))}>
            {t('dayReconstruct.removeBreak')}
          </button>
        </div>
      ))}
      <button type="button" class="button" onClick={() => onChange([...breaks, { start: '12:30', end: '13:00', label: t('dayReconstruct.lunchBreak'), source: 'manual' }])}>
        {t('dayReconstruct.addBreak')}
      </button>
    </>
  );
}

interface Props {
  view: ProfileView;
  onEdit: (profile: ProfileValue) => void;
  onClose: () => void;
}

/** The weekly working-hours profile; edits stay here until saved. */
export function DayProfile({ view, onEdit, onClose }: Props) {
  const change = (key: string, changes: Partial<ProfileDayValue>) => onEdit({ ...view.profile, [key]: { ...view.profile[key]!, ...changes } });
  const save = () =>
    void guard(() => invoke('core.daySaveProfile', { profile: view.profile as unknown as Record<string, unknown> })).then((done) => {
      if (!done.ok) return;
      showOutcome(done.value as Outcome);
      onClose();
    });
  return (
    <section class="day-profile card" aria-labelledby="day-profile-title" data-testid="day-profile" data-help-id="tallyhour.day-reconstruct.settings">
      <h3 id="day-profile-title">
        {t('dayReconstruct.weeklyProfile')} {view.unsaved && <span class="badge badge-warn">{t('dayReconstruct.unsaved')}</span>}
      </h3>
      <p class="hint">{t('dayReconstruct.profileHint')}</p>
      {weekdays.map((key) => {
        const day = view.profile[key]!;
        const errors = view.errorsByDay[key] ?? [];
        return (
          <fieldset key={key} class="day-profile-day">
            <legend>{t(`dayReconstruct.weekday_${key}`)}</legend>
            <SwitchField id={`day-profile-${key}-active`} label={t('dayReconstruct.activeWorkday')} checked={day.active} onChange={(active) => change(key, { active })} />
            <div class="field-row">
              <TextField id={`day-profile-${key}-start`} label={t('dayReconstruct.start')} type="time" value={day.start} onInput={(start) => change(key, { start })} />
              <TextField id={`day-profile-${key}-end`} label={t('dayReconstruct.end')} type="time" value={day.end} onInput={(end) => change(key, { end })} />
            </div>
            <BreakRows idPrefix={`day-profile-${key}`} breaks={day.breaks} onChange={(breaks) => change(key, { breaks })} />
            {errors.map((message) => (
              <p key={message} class="form-error">
                {message}
              </p>
            ))}
          </fieldset>
        );
      })}
      {view.errors.length > 0 && (
        <p class="form-error" role="alert">
          {t('dayReconstruct.profileInvalid')}
        </p>
      )}
      <div class="form-actions">
        {view.canCopyMonday && (
          <button type="button" class="button" data-testid="day-profile-copy-monday" onClick={() => onEdit(view.copied)}>
            {t('dayReconstruct.copyMonday')}
          </button>
        )}
        <button type="button" class="button button-primary" data-testid="day-profile-save" onClick={save}>
          {t('dayReconstruct.save')}
        </button>
        <button type="button" class="button button-ghost" data-testid="day-profile-cancel" onClick={onClose}>
          {t('dayReconstruct.cancel')}
        </button>
      </div>
    </section>
  );
}
