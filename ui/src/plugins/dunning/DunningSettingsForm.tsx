import { useEffect, useState } from 'preact/hooks';
import { invoke, type DunningSettingsForm as Settings } from '../../bridge/bridge';
import { SwitchField } from '../../components/fields';
import { t } from '../../i18n/i18n';
import { guard } from '../../services/guard';

type NumberKey = 'interestRatePa' | 'gracePeriodDays' | 'reminderDeadlineDays' | 'flatFee' | 'reservePercent';

interface NumberField {
  key: NumberKey;
  label: string;
  min: number;
  max?: number;
  step?: number;
  hint?: string;
}

/** The dunning settings: each field is stored when it changes and shows what the core made of it. */
export function DunningSettingsForm({ settings }: { settings: Settings }) {
  const [draft, setDraft] = useState<Record<NumberKey, string>>(() => texts(settings));
  useEffect(() => setDraft(texts(settings)), [JSON.stringify(settings)]);

  const save = async (changes: Partial<Record<keyof Settings, unknown>>) => {
    const stored = await guard(() => invoke('core.dunningSaveSettings', { settings: { ...settings, ...changes } }));
    if (stored.ok) setDraft(texts(stored.value));
  };

  const fields: NumberField[] = [
    { key: 'interestRatePa', label: t('dunning.interestRatePa'), min: 0, step: 0.1, hint: t('dunning.rateHint') },
    { key: 'gracePeriodDays', label: t('dunning.gracePeriodDays'), min: 0, hint: t('dunning.graceHint') },
    { key: 'reminderDeadlineDays', label: t('dunning.reminderDeadlineDays'), min: 1 },
    ...(settings.includeFlatFee ? [{ key: 'flatFee' as const, label: t('dunning.flatFeeAmount'), min: 0, step: 1 }] : []),
    { key: 'reservePercent', label: t('dunning.reservePercent'), min: 0, max: 100 },
  ];

  return (
    <section class="dunning-settings card" aria-labelledby="dunning-settings-title" data-testid="dunning-settings">
      <h3 id="dunning-settings-title">{t('dunning.settings')}</h3>
      {fields.map((field) => (
        <div class="field" key={field.key}>
          <label for={`dunning-${field.key}`}>{field.label}</label>
          <input
            id={`dunning-${field.key}`}
            class="input"
            type="number"
            min={field.min}
            max={field.max}
            step={field.step}
            value={draft[field.key]}
            data-testid={`dunning-${field.key}`}
            aria-describedby={field.hint ? `dunning-${field.key}-hint` : undefined}
            onInput={(event) => {
              const value = event.currentTarget.value;
              setDraft((old) => ({ ...old, [field.key]: value }));
            }}
            onChange={(event) => {
              const value = event.currentTarget.value;
              void save({ [field.key]: value === '' ? null : Number(value) });
            }}
          />
          {field.hint && (
            <p class="hint" id={`dunning-${field.key}-hint`}>
              {field.hint}
            </p>
          )}
        </div>
      ))}
      <SwitchField
        id="dunning-includeFlatFee"
        label={t('dunning.includeFlatFee')}
        checked={settings.includeFlatFee}
        onChange={(includeFlatFee) => void save({ includeFlatFee })}
      />
      <p class="hint" data-testid="dunning-disclaimer">
        {t('dunning.disclaimer')}
      </p>
    </section>
  );
}

function texts(settings: Settings): Record<NumberKey, string> {
  return {
    interestRatePa: String(settings.interestRatePa),
    gracePeriodDays: String(settings.gracePeriodDays),
    reminderDeadlineDays: String(settings.reminderDeadlineDays),
    flatFee: String(settings.flatFee),
    reservePercent: String(settings.reservePercent),
  };
}
