import { currentNotice, dismissNotice } from '../services/notices';
import { t } from '../i18n/i18n';
import { Icon } from './Icon';

const icons = { success: 'check-circle', info: 'info', error: 'warning-circle' } as const;

export function NoticeHost() {
  const notice = currentNotice.value;
  // The live region stays in the document so screen readers announce each new text.
  return (
    <div class="notice-region" aria-live="polite" aria-atomic="true">
      {notice && (
        <div
          key={notice.id}
          class={`notice notice-${notice.kind}`}
          role={notice.kind === 'error' ? 'alert' : 'status'}
          data-testid="notice"
          data-kind={notice.kind}
        >
          <Icon name={icons[notice.kind]} weight="fill" />
          <span class="notice-message" data-testid="notice-message">
            {notice.message}
          </span>
          {notice.action && (
            <button
              type="button"
              class="button button-small"
              data-testid="notice-action"
              onClick={() => {
                notice.action!.run();
                dismissNotice(notice.id);
              }}
            >
              {notice.action.label}
            </button>
          )}
          <button
            type="button"
            class="icon-button"
            aria-label={t('common.close')}
            data-testid="notice-dismiss"
            onClick={() => dismissNotice(notice.id)}
          >
            <Icon name="x" />
          </button>
        </div>
      )}
    </div>
  );
}
