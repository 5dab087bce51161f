import { Icon } from '../../components/Icon';
import { settingsOpen, settingsSection } from '../../services/app-state';
import { focusOnOpen, mailBusy, mailSettingsKey } from './sending';
import type { MailStatus } from './types';

const helpId = 'tallyhour.mail.status';

/** Whether emails can be sent now and through which server; a button to the settings unless sending. */
export function MailStatusConsole({ status }: { status: MailStatus }) {
  if (mailBusy.value) {
    return (
      <div class="mail-status mail-status-info" role="status" data-testid="mail-status" data-state="sending" data-help-id={helpId}>
        <Icon name="spinner-gap" class="spin" />
        <span class="mail-status-title">{status.sendingTitle}</span>
        <span class="mail-status-detail">{status.sendingDetail}</span>
      </div>
    );
  }
  const open = () => {
    focusOnOpen.value = status.focus;
    settingsSection.value = mailSettingsKey;
    settingsOpen.value = true;
  };
  return (
    <button
      type="button"
      class={`mail-status mail-status-${status.tone}`}
      data-testid="mail-status"
      data-state={status.key}
      data-help-id={helpId}
      onClick={open}
    >
      <Icon name={status.key === 'ready' ? 'check-circle' : 'warning'} />
      <span class="mail-status-title">{status.title}</span>
      <span class="mail-status-detail">{status.detail}</span>
    </button>
  );
}
