import { Icon } from '../components/Icon';
import { Modal } from '../components/Modal';
import { t } from '../i18n/i18n';
import { openPluginPanel } from '../plugins/state';
import { openGuideTopic } from './guide';
import { helpEntries } from './live-help';

/** A help topic by its id; closing it goes back to the plugin panel it was opened from, if any. */
export function GuideDialog() {
  const open = openGuideTopic.value;
  if (!open) return null;
  const entry = helpEntries.value.get(open.topicId);
  const close = () => {
    openGuideTopic.value = null;
    if (open.returnTo) openPluginPanel(open.returnTo.key, open.returnTo.params);
  };
  return (
    <Modal labelledBy="guide-title" onEscape={close} class="guide-dialog" testId="guide-dialog">
      <header class="dialog-head">
        <h2 id="guide-title">
          <Icon name="question" weight="bold" /> {entry?.title ?? t('help.title')}
        </h2>
      </header>
      {entry ? (
        <div class="guide-body">
          <p>{entry.body}</p>
          {entry.live && <p class="hint">{entry.live}</p>}
        </div>
      ) : (
        <p class="hint" data-testid="guide-missing">
          {t('help.missing')}
        </p>
      )}
      <div class="dialog-actions">
        <button type="button" class="button" onClick={close} data-testid="guide-close">
          <Icon name={open.returnTo ? 'arrow-left' : 'x'} />
          <span>{open.returnTo ? t('help.back') : t('common.close')}</span>
        </button>
      </div>
    </Modal>
  );
}
