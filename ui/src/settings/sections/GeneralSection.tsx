import { invoke, type AppSettings, type Language } from '../../bridge/bridge';
import { SelectField, SwitchField } from '../../components/fields';
import { language, languageNames, languages, t } from '../../i18n/i18n';
import { chooseLanguage, chooseTheme, theme } from '../../services/app-state';
import { guard } from '../../services/guard';
import type { SectionProps } from './types';

/** Everything here applies at once; none of it waits for "Save". */
export function GeneralSection({ view }: SectionProps) {
  const settings = view.settings;
  const saveNow = (changes: Partial<AppSettings>) => void guard(() => invoke('core.saveSettings', { changes }));

  return (
    <div class="form">
      <SelectField<Language>
        id="settings-language"
        label={t('settings.general.language')}
        value={language.value}
        options={languages.map((code) => ({ value: code, label: languageNames[code] }))}
        onChange={(code) => void guard(() => chooseLanguage(code))}
      />
      <SwitchField
        id="settings-dark-mode"
        label={t('settings.general.darkMode')}
        checked={theme.value === 'dark'}
        onChange={(on) => void guard(() => chooseTheme(on ? 'dark' : 'light'))}
      />
      <SwitchField
        id="settings-header-clock"
        label={t('settings.general.headerClock')}
        checked={settings.showHeaderClock}
        onChange={(on) => saveNow({ showHeaderClock: on })}
      />
      <SelectField<AppSettings['headerClockStyle']>
        id="settings-clock-style"
        label={t('settings.general.clockStyle')}
        value={settings.headerClockStyle}
        disabled={!settings.showHeaderClock}
        options={[
          { value: 'analog', label: t('settings.general.clockAnalog') },
          { value: 'digital', label: t('settings.general.clockDigital') },
        ]}
        onChange={(style) => saveNow({ headerClockStyle: style })}
      />
      <SwitchField
        id="settings-live-help"
        label={t('settings.general.liveHelp')}
        hint={t('settings.general.liveHelpHint')}
        checked={settings.liveHelp.enabled}
        onChange={(on) => saveNow({ liveHelp: { ...settings.liveHelp, enabled: on } })}
      />
      <SelectField<AppSettings['liveHelp']['mode']>
        id="settings-live-help-mode"
        label={t('settings.general.liveHelpMode')}
        value={settings.liveHelp.mode}
        disabled={!settings.liveHelp.enabled}
        options={[
          { value: 'compact', label: t('settings.general.liveHelpCompact') },
          { value: 'detailed', label: t('settings.general.liveHelpDetailed') },
        ]}
        onChange={(mode) => saveNow({ liveHelp: { ...settings.liveHelp, mode } })}
      />
    </div>
  );
}
