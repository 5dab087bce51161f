import { describe, expect, it } from 'vitest';
import { remindOfBackup } from '../src/backup/reminder';
import { currentNotice, dismissNotice } from '../src/services/notices';
import { installBridge, waitFor } from './helpers';

describe('backup reminder', () => {
  it('asks for a backup when one is due and rests for the day on "Don’t remind me today"', async () => {
    const bridge = installBridge({
      'query.backupReminder': () => ({ due: true, message: 'Your last backup was a while ago.', dismiss: 'Don’t remind me today' }),
      'core.dismissBackupReminder': () => null,
    });
    await remindOfBackup();
    const notice = currentNotice.value;
    expect(notice?.kind).toBe('info');
    expect(notice?.message).toBe('Your last backup was a while ago.');
    expect(notice?.action?.label).toBe('Don’t remind me today');
    notice?.action?.run();
    await waitFor(() => bridge.calls('core.dismissBackupReminder').length === 1);
    dismissNotice();
  });

  it('stays quiet when no backup is due', async () => {
    dismissNotice();
    installBridge({ 'query.backupReminder': () => ({ due: false, message: 'unused', dismiss: 'unused' }) });
    await remindOfBackup();
    expect(currentNotice.value).toBeNull();
  });
});
