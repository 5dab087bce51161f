import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../../bridge/bridge';
import { SwitchField, TextField } from '../../components/fields';
import { t } from '../../i18n/i18n';
import { guard } from '../../services/guard';
import { BreakRows } from './DayProfile';
import { showOutcome, type Outcome } from './outcome';
import type { OverrideView, RangeValue } from './types';

/** The exception of one day from the weekly profile. */
export function DayOverride({ view, onClose }: { view: OverrideView; onClose: () => void }) {
  const [form, setForm] = useState(view);
  useEffect(() => setForm(view), [view]);
  const edit = (changes: Partial<OverrideView>) => setForm((old) => ({ ...old, ...changes }));
  const store = (override: OverrideView) =>
    void guard(() =>
      invoke('core.daySaveOverride', {
        date: view.date,
        dayOverride: { active: override.active, start: override.start, end: override.end, breaks: override.breaks, ignoredRanges: override.ignoredRanges },
      }),
    ).then((done) => done.ok && showOutcome(done.value as Outcome));
  const restore = (range: RangeValue) => store({ ...form, ignoredRanges: form.ignoredRanges.filter((item) => item !== range) });

  return (
    <section class="day-override card" aria-labelledby="day-override-title" data-testid="day-override">
      <h3 id="day-override-title">{view.title}</h3>
      <p class="hint">{t('dayReconstruct.overrideHint')}</p>
      {!view.exists ? (
        <button type="button" class="button" data-testid="day-override-customize" onClick={() => store(form)}>
          {t('dayReconstruct.customizeDay')}
        </button>
      ) : (
        <>
          <SwitchField id="day-override-active" label={t('dayReconstruct.activeWorkday')} checked={form.active} onChange={(active) => edit({ active })} />
          <div class="field-row">
            <TextField id="day-override-start" label={t('dayReconstruct.start')} type="time" value={form.start} onInput={(start) => edit({ start })} />
            <TextField id="day-override-end" label={t('dayReconstruct.end')} type="time" value={form.end} onInput={(end) => edit({ end })} />
          </div>
          <BreakRows idPrefix="day-override" breaks={form.breaks} onChange={(breaks) => edit({ breaks })} />
          <h4>{t('dayReconstruct.emptyPeriods')}</h4>
          <ul>
            {form.ignoredRanges.map((range) => (
              <li key={`${range.start}-${range.end}`}>
                {`${range.start}–${range.end}`}{' '}
                <button type="button" class="button button-ghost" onClick={() => restore(range)}>
                  {t('dayReconstruct.restoreGap')}
                </button>
              </li>
            ))}
          </ul>
          <div class="form-actions">
            <button type="button" class="button button-primary" data-testid="day-override-save" onClick={() => store(form)}>
              {t('dayReconstruct.save')}
            </button>
            <button
              type="button"
              class="button"
              onClick={() => void guard(() => invoke('core.dayUseProfile', { date: view.date })).then((done) => done.ok && (showOutcome(done.value as Outcome), onClose()))}
            >
              {t('dayReconstruct.useProfileAgain')}
            </button>
          </div>
        </>
      )}
      <button type="button" class="button button-ghost" onClick={onClose}>
        {t('dayReconstruct.close')}
      </button>
    </section>
  );
}
