import { Icon } from '../components/Icon';
import { t } from '../i18n/i18n';

export function NoProjectsHint() {
  return (
    <div class="empty-hint" data-testid="no-projects-hint">
      <Icon name="folder-simple-plus" weight="bold" class="empty-hint-icon" />
      <h2>{t('app.noProjects.title')}</h2>
      <p>{t('app.noProjects.body')}</p>
      <button
        type="button"
        class="button button-primary"
        onClick={() => document.getElementById('new-project-name')?.focus()}
      >
        <span>{t('projects.create')}</span>
      </button>
    </div>
  );
}
