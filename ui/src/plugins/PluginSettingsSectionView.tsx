import type { PluginSettingsSection } from '../bridge/bridge';
import { t } from '../i18n/i18n';
import { pluginView } from './registry';

/** A plugin's settings section in the settings dialog: its hint and its own view. */
export function PluginSettingsSectionView({ section }: { section: PluginSettingsSection }) {
  const View = pluginView('settingsSection', section.view);
  return (
    <div class="plugin-settings-section" data-testid={`plugin-section-${section.key}`}>
      {section.hint && <p class="hint">{section.hint}</p>}
      {View ? <View section={section} /> : <p class="hint">{t('plugins.panel.failedBody')}</p>}
    </div>
  );
}
