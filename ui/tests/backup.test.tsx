import { afterEach, describe, expect, it } from 'vitest';
import { backupWork, makeBackup, restoreBackup, restoreBackupFile } from '../src/backup/backup';
import { remindOfBackup } from '../src/backup/reminder';
import { ConfirmHost } from '../src/components/ConfirmHost';
import { NoticeHost } from '../src/components/NoticeHost';
import { PasswordPromptHost } from '../src/security/PasswordPrompt';
import { currentNotice, dismissNotice } from '../src/services/notices';
import { recordedPasswordDrafts } from './recorded-core';
import { byTestId, cleanup, click, installBridge, mount, need, noticeText, refusal, typeInto, waitFor } from './helpers';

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

describe('restore flow', () => {
  const applied = { notice: 'Backup restored successfully.', language: null, theme: null, credentials: null };

  afterEach(() => {
    cleanup();
    dismissNotice();
  });

  it('asks for the password of a sealed backup until it opens, then restores the chosen part', async () => {
    mount(
      <>
        <PasswordPromptHost />
        <ConfirmHost />
      </>,
    );
    const bridge = installBridge({
      'core.beginRestore': () => null,
      'core.openRestore': () => ({ sealed: true, choice: '' }),
      'query.passwordDraft': recordedPasswordDrafts(),
      'core.unlockRestore': ({ password }) => {
        if (password !== 'old password') throw refusal('backupPasswordMismatch', 'The password does not match this backup.');
        return 'Restore everything or data only?';
      },
      'core.prepareRestore': () => null,
      'core.applyRestore': () => ({ ...applied, notice: 'Data restored from the backup. Settings and services are unchanged.' }),
      'core.endRestore': () => null,
    });
    const restored = restoreBackup({ base64: btoa('{"encryption":{}}') });
    await waitFor(() => byTestId('password-prompt'));
    await typeInto(need('password-prompt-password'), 'new password');
    await click(need('password-prompt-submit'));
    await waitFor(() => byTestId('password-prompt-problem'));
    expect(need('password-prompt-problem').textContent).toBe('The password does not match this backup.');
    await typeInto(need('password-prompt-password'), 'old password');
    await click(need('password-prompt-submit'));

    await waitFor(() => byTestId('confirm-dialog'));
    expect(need('confirm-alternative').textContent).toContain('Data only');
    await click(need('confirm-alternative'));
    expect(await restored).toBe(true);
    expect(bridge.calls('core.prepareRestore')).toEqual([{ mode: 'dataOnly' }]);
    expect(currentNotice.value?.message).toBe('Data restored from the backup. Settings and services are unchanged.');
    expect(bridge.calls('core.endRestore')).toHaveLength(1);
  });

  it('ends without restoring when the choice is cancelled, and reports a refusal with its message', async () => {
    mount(<ConfirmHost />);
    const bridge = installBridge({
      'core.beginRestore': () => null,
      'core.openRestore': () => ({ sealed: false, choice: 'Replace?' }),
      'core.prepareRestore': () => {
        throw refusal('safetyBackupFailed', 'The safety backup could not be stored in the backup folder. Nothing was restored.');
      },
      'core.endRestore': () => null,
    });
    const cancelled = restoreBackup({ fileName: 'tallyhour-backup-a.plain.json' });
    await waitFor(() => byTestId('confirm-dialog'));
    await click(need('confirm-cancel'));
    expect(await cancelled).toBe(false);
    expect(bridge.calls('core.prepareRestore')).toHaveLength(0);

    const refused = restoreBackup({ fileName: 'tallyhour-backup-a.plain.json' });
    await waitFor(() => byTestId('confirm-dialog'));
    await click(need('confirm-ok'));
    expect(await refused).toBe(false);
    expect(currentNotice.value?.message).toBe('The safety backup could not be stored in the backup folder. Nothing was restored.');
    expect(bridge.calls('core.endRestore')).toHaveLength(2);
  });

  it('offers stored credentials after "Restore everything" and reports the choice', async () => {
    mount(
      <>
        <ConfirmHost />
        <NoticeHost />
      </>,
    );
    const bridge = installBridge({
      'core.beginRestore': () => null,
      'core.openRestore': () => ({ sealed: false, choice: 'Replace?' }),
      'core.prepareRestore': () => null,
      'core.applyRestore': () => ({ ...applied, credentials: 'The backup contains stored credentials for Mail.' }),
      'core.adoptBackupCredentials': ({ choice }) => `Backup restored successfully. (${choice})`,
      'core.endRestore': () => null,
    });
    const restored = restoreBackup({ base64: btoa('{}') });
    await waitFor(() => byTestId('confirm-dialog'));
    await click(need('confirm-ok'));
    await waitFor(() => need('confirm-dialog').textContent?.includes('stored credentials for Mail'));
    await click(need('confirm-alternative'));
    expect(await restored).toBe(true);
    expect(bridge.calls('core.adoptBackupCredentials')).toEqual([{ choice: 'permanent' }]);
    expect(noticeText()).toBe('Backup restored successfully. (permanent)');
  });
});

describe('restoring a chosen file', () => {
  afterEach(() => dismissNotice());

  it('hands the bytes to the core unchanged, so that bytes which are not UTF-8 are refused there', async () => {
    const encoder = new TextEncoder();
    const bytes = new Uint8Array([...encoder.encode('{"projects":[{"id":"p1","name":"'), 0xff, 0xc3, ...encoder.encode('"}],"entries":[]}')]);
    const bridge = installBridge({
      'query.backupSettings': () => ({ restoreLimitBytes: bytes.length + 8 }),
      'core.beginRestore': () => null,
      'core.openRestore': () => {
        throw refusal('backupUnreadable', 'The backup could not be read.');
      },
      'core.endRestore': () => null,
    });
    expect(await restoreBackupFile(new File([bytes], 'backup.json'))).toBe(false);
    const [sent] = bridge.calls('core.openRestore');
    expect(Object.keys(sent!)).toEqual(['base64']);
    expect(Uint8Array.from(atob(sent!.base64 as string), (c) => c.charCodeAt(0))).toEqual(bytes);
    expect(currentNotice.value?.message).toBe('The backup could not be read.');
  });

  it('reads no more than one byte past the limit', async () => {
    const bridge = installBridge({
      'query.backupSettings': () => ({ restoreLimitBytes: 3 }),
      'core.beginRestore': () => null,
      'core.openRestore': () => {
        throw refusal('fileTooLarge', 'The file is too large (maximum 50 MB). Please choose a smaller file.');
      },
      'core.endRestore': () => null,
    });
    expect(await restoreBackupFile(new File(['{"projects":[]}'], 'big.json'))).toBe(false);
    expect(atob(bridge.calls('core.openRestore')[0]!.base64 as string)).toBe('{"pr');
  });
});

describe('making a backup', () => {
  it('reports the stored backup, or the reason the worker gave, and always finishes the job', async () => {
    let failure: string | null = null;
    const bridge = installBridge({
      'core.beginBackup': () => null,
      'core.makeBackup': () => null,
      'core.finishBackup': () => {
        if (failure) throw refusal('folderMissing', failure);
        return 'Backup stored in the backup folder.';
      },
    });
    expect(await makeBackup('folder')).toBe(true);
    expect(currentNotice.value?.message).toBe('Backup stored in the backup folder.');
    failure = 'The backup folder cannot be reached. Check that the drive is connected, or choose another folder.';
    expect(await makeBackup('folder')).toBe(false);
    expect(currentNotice.value?.kind).toBe('error');
    expect(currentNotice.value?.message).toBe(failure);
    expect(bridge.calls('core.finishBackup')).toHaveLength(2);
    expect(backupWork.value).toBeNull();
  });
});
