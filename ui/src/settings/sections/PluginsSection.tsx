import { useState } from 'preact/hooks';
import { invoke, type PluginRow } from '../../bridge/bridge';
import { Icon } from '../../components/Icon';
import { t } from '../../i18n/i18n';
import { guard } from '../../services/guard';
import { notify } from '../../services/notices';
import { useView } from '../../services/views';

/** Settings › Plugins: a switch per plugin, what blocks one, and the session's diagnostics. */
export function PluginsSection() {
  const view = useView('query.pluginSettings', {}, ['plugins']);
  // Redraws a switch after a refused change: the browser has already flipped it.
  const [drawn, setDrawn] = useState(0);
  const data = view.data;
  if (!data) return <p class="hint">{t('common.loading')}</p>;

  const toggle = async (plugin: PluginRow, enabled: boolean) => {
    const outcome = await guard(() => invoke('core.switchPlugin', { pluginId: plugin.id, enabled }));
    if (outcome.ok) notify.success(outcome.value);
    else setDrawn(drawn + 1);
  };

  return (
    <div class="plugin-settings" data-testid="plugin-settings">
      <p class="hint">{t('plugins.settings.intro')}</p>
      {data.plugins.length === 0 && <p class="hint">{t('plugins.settings.empty')}</p>}
      <ul class="plugin-list" key={drawn}>
        {data.plugins.map((plugin) => (
          <li key={plugin.id} class="plugin-row" data-testid={`plugin-row-${plugin.id}`}>
            <label class="switch">
              <input
                type="checkbox"
                role="switch"
                checked={plugin.enabled}
                disabled={!plugin.canEnable}
                aria-describedby={`plugin-description-${plugin.id}`}
                onChange={(event) => void toggle(plugin, event.currentTarget.checked)}
                data-testid={`plugin-switch-${plugin.id}`}
              />
              <span class="switch-track" aria-hidden="true" />
              <Icon name={plugin.icon} />
              <span>{plugin.name}</span>
              {plugin.stability !== 'stable' && <span class="badge badge-warn">{t(`plugins.stability.${plugin.stability}`)}</span>}
            </label>
            <p id={`plugin-description-${plugin.id}`} class="hint">
              {plugin.description}
            </p>
            {!plugin.availability.available && (
              <div class="plugin-blocked" role="note" data-testid={`plugin-blocked-${plugin.id}`}>
                <strong>{t('plugins.settings.blocked')}</strong> <span>{plugin.availability.message}</span>
                {plugin.availability.hint && <p class="hint">{plugin.availability.hint}</p>}
              </div>
            )}
          </li>
        ))}
      </ul>
      <h4 id="plugin-diagnostics-heading">{t('plugins.settings.diagnostics')}</h4>
      {data.diagnostics.length === 0 ? (
        <p class="hint" data-testid="plugin-diagnostics-empty">
          {t('plugins.settings.noDiagnostics')}
        </p>
      ) : (
        <ul class="plugin-diagnostics" aria-labelledby="plugin-diagnostics-heading" data-testid="plugin-diagnostics">
          {data.diagnostics.map((diagnostic, index) => (
            <li key={`${diagnostic.at}-${index}`}>
              <code>{diagnostic.pluginId}</code> {diagnostic.message}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
