import { invoke, type ActivityScope } from '../../bridge/bridge';
import { ActivityList } from '../../activities/ActivityList';
import { Icon } from '../../components/Icon';
import { t } from '../../i18n/i18n';
import { confirm } from '../../services/confirm';
import { guard } from '../../services/guard';
import type { SectionProps } from './types';

/** The scopes offered to the user; `mixed` only arises from a team catalog. */
const offered: readonly { scope: Exclude<ActivityScope, 'mixed'>; label: string; message: string }[] = [
  { scope: 'global', label: 'settings.activities.modeGlobal', message: 'activities.confirmGlobal' },
  { scope: 'project', label: 'settings.activities.modeProject', message: 'activities.confirmProject' },
];

export function removedNotice(count: number): { key: string; params?: { count: number }; kind?: 'info' } {
  if (count === 0) return { key: 'notices.noUnusedActivitiesFound', kind: 'info' };
  if (count === 1) return { key: 'notices.unusedActivitiesRemovedOne' };
  return { key: 'notices.unusedActivitiesRemovedMany', params: { count } };
}

export function ActivitiesSection({ view }: SectionProps) {
  const switchTo = async (scope: 'global' | 'project', label: string, message: string) => {
    if (scope === view.activityScope) return;
    const yes = await confirm({
      title: t('settings.activities.confirmTitle', { mode: t(label) }),
      message: t(message),
      confirmLabel: t('settings.activities.confirmSwitch'),
      cancelLabel: t('common.cancel'),
      icon: 'shuffle',
    });
    if (!yes) return;
    await guard(() => invoke('core.setActivityScope', { scope }), { success: 'notices.activityModeUpdated' });
  };

  return (
    <div class="form">
      <fieldset class="field">
        <legend>{t('settings.activities.mode')}</legend>
        <div
          class="segmented"
          role="radiogroup"
          aria-label={t('settings.activities.mode')}
          onKeyDown={(event) => {
            // Arrow keys move between the two options as in a radio group; choosing still asks first.
            if (!['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'].includes(event.key)) return;
            event.preventDefault();
            const buttons = Array.from(event.currentTarget.querySelectorAll<HTMLElement>('[role="radio"]'));
            const index = buttons.indexOf(document.activeElement as HTMLElement);
            buttons[(index + 1) % buttons.length]?.focus();
          }}
        >
          {offered.map(({ scope, label, message }) => {
            const checked = view.activityScope === scope;
            return (
              <button
                key={scope}
                type="button"
                role="radio"
                id={`activity-mode-${scope}`}
                class={`segment${checked ? ' active' : ''}`}
                aria-checked={checked}
                tabIndex={checked || (view.activityScope === 'mixed' && scope === 'global') ? 0 : -1}
                onClick={() => void switchTo(scope, label, message)}
                data-testid={`activity-mode-${scope}`}
              >
                {t(label)}
              </button>
            );
          })}
        </div>
        {view.activityScope === 'mixed' && <p class="hint">{t('settings.activities.mixedHint')}</p>}
      </fieldset>

      {view.activityScope === 'global' && (
        <ActivityList list={view.globalActivities} context={{ kind: 'global' }} currency={view.company.currency} />
      )}

      <div class="field">
        <button
          type="button"
          id="activities-remove-unused"
          class="button"
          data-testid="activities-remove-unused"
          onClick={() =>
            void guard(() => invoke('core.removeUnusedProjectActivities'), { success: (count) => removedNotice(count) })
          }
        >
          <Icon name="broom" />
          <span>{t('settings.activities.removeUnused')}</span>
        </button>
        <p class="hint">{t('settings.activities.removeUnusedHint')}</p>
      </div>
    </div>
  );
}
