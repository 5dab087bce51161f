import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SecurityStatus } from '../src/bridge/bridge';
import { ConfirmHost } from '../src/components/ConfirmHost';
import { NoticeHost } from '../src/components/NoticeHost';
import { askPassword, PasswordPromptHost } from '../src/security/PasswordPrompt';
import { guideSteps, reloading } from '../src/security/security';
import { SecuritySection } from '../src/settings/sections/SecuritySection';
import { Startup } from '../src/startup/Startup';
import { resetStartup } from '../src/startup/startup';
import { resetReadiness } from '../src/services/readiness';
import { act } from 'preact/test-utils';
import { byTestId, click, flush, mount, need, noticeText, refusal, typeInto, waitFor } from './helpers';
import { installRecordedCore, securityStatus as status } from './recorded-core';

describe('security guide', () => {
  it('guides by whether a password exists', () => {
    expect(guideSteps(false, 8)[0]).toBe('Enter your password below, repeat it and choose “Set password”. Encryption needs at least 8 characters.');
    expect(guideSteps(true, 8)).toEqual(['Enter your password in the “Current password” field.', 'Switch on “Encrypt data” below it.']);
  });
});

describe('lock screen', () => {
  beforeEach(() => {
    resetStartup();
    resetReadiness();
  });
  afterEach(() => vi.restoreAllMocks());

  it('keeps storage closed until the right password; a wrong one empties the field and keeps the focus there', async () => {
    const bridge = installRecordedCore('empty');
    let prepared = '';
    bridge.handlers['security.status'] = () => status({ passwordSet: true, locked: true });
    bridge.handlers['security.prepare'] = ({ password }) => {
      prepared = String(password);
      return null;
    };
    bridge.handlers['security.apply'] = () => {
      if (prepared !== 'right one') throw refusal('wrong-password', 'Wrong password.');
      return '';
    };
    bridge.handlers['storage.initialise'] = () => ({ mode: 'database', degraded: false, migrated: false, revision: 1 });
    mount(<Startup />);
    const field = await waitFor(() => byTestId<HTMLInputElement>('lock-password'));
    expect(need('lock-screen').querySelector('h1')!.textContent).toBe('Locked');
    expect(need<HTMLButtonElement>('lock-unlock').disabled).toBe(true);

    await typeInto(field, 'wrong one');
    await click(need('lock-unlock'));
    await waitFor(() => byTestId('lock-problem'));
    expect(need('lock-problem').textContent).toBe('Wrong password.');
    expect(field.value).toBe('');
    expect(document.activeElement).toBe(field);
    expect(bridge.calls('storage.initialise')).toEqual([]);

    await typeInto(field, 'right one');
    await click(need('lock-unlock'));
    await waitFor(() => byTestId('projects-panel'));
    expect(bridge.calls('security.prepare').at(-1)).toEqual({ action: 'unlock', current: '', password: 'right one' });
    expect(bridge.calls('storage.initialise')).toEqual([{ limited: false }]);
  });

  it('resets the app only after "Delete everything" and then starts again', async () => {
    const reload = vi.spyOn(reloading, 'reload').mockImplementation(() => {});
    const bridge = installRecordedCore('empty');
    bridge.handlers['security.status'] = () => status({ passwordSet: true, locked: true });
    bridge.handlers['security.resetApp'] = () => null;
    mount(<Startup />);
    await click(await waitFor(() => byTestId('lock-reset')));
    expect(document.getElementById('confirm-title')!.textContent).toBe('Reset app');
    expect(document.getElementById('confirm-message')!.textContent).toBe(
      'All data in this app will be deleted for good (projects, times, invoices, settings). Really reset?',
    );
    expect(need('confirm-ok').textContent).toBe('Delete everything');
    await click(need('confirm-cancel'));
    expect(bridge.calls('security.resetApp')).toEqual([]);

    await click(need('lock-reset'));
    await click(need('confirm-ok'));
    await waitFor(() => reload.mock.calls.length > 0);
    expect(bridge.calls('security.resetApp')).toHaveLength(1);
  });
});

describe('Settings › Security', () => {
  function mountSection(initial: SecurityStatus) {
    const bridge = installRecordedCore('empty');
    let current = initial;
    const notices: Record<string, string> = { encryptOn: 'Data is now encrypted.', setPassword: 'App password changed.' };
    let prepared: Record<string, unknown> = {};
    bridge.handlers['security.status'] = () => current;
    bridge.handlers['security.prepare'] = (args) => {
      prepared = args;
      if (prepared.current !== 'long enough') throw refusal('current-password-wrong', 'The current password is wrong.');
      return null;
    };
    bridge.handlers['security.apply'] = () => {
      if (prepared.action === 'encryptOn') current = { ...current, encryptionSetUp: true, encryptionActive: true, minLength: 8 };
      return notices[String(prepared.action)] ?? '';
    };
    mount(
      <>
        <SecuritySection />
        <ConfirmHost />
        <NoticeHost />
      </>,
    );
    return bridge;
  }

  it('without a password: the status, the guide and the live checks of "Set password"', async () => {
    mountSection(status());
    await waitFor(() => byTestId('security-section'));
    expect(need('security-status').textContent).toBe('No app password set.');
    expect(byTestId('security-lock-now')).toBeNull();
    expect(byTestId('security-current')).toBeNull();
    expect(byTestId('security-encrypt')).toBeNull();
    expect(need('security-guide').textContent).toContain('Encryption needs at least 8 characters.');

    // The core's verdicts as they come, one keystroke after the other.
    await typeInto(need('security-next'), 'abc');
    await waitFor(() => byTestId('security-problems')?.textContent === 'At least 4 characters.');
    await typeInto(need('security-next'), 'abcd');
    await typeInto(need('security-repeat'), 'abce');
    await waitFor(() => byTestId('security-problems')?.textContent === 'The two entries do not match.');
    expect(need<HTMLButtonElement>('security-submit').disabled).toBe(true);
    await typeInto(need('security-repeat'), 'abcd');
    await waitFor(() => !need<HTMLButtonElement>('security-submit').disabled);
    expect(byTestId('security-problems')).toBeNull();
  });

  it('switches encryption on only after the checks and the confirmation; a wrong password is reported without asking', async () => {
    const bridge = mountSection(status({ passwordSet: true }));
    const toggle = await waitFor(() => byTestId<HTMLInputElement>('security-encrypt'));
    expect(toggle.disabled).toBe(true);
    expect(need('security-encrypt-needs-current').textContent).toBe('Enter your password in the “Current password” field above first.');

    await typeInto(need('security-current'), 'wrong');
    await waitFor(() => !toggle.disabled);
    await click(toggle);
    await waitFor(() => noticeText() === 'The current password is wrong.');
    expect(document.getElementById('confirm-title')).toBeNull();
    expect(bridge.calls('security.apply')).toHaveLength(0);
    expect(need<HTMLInputElement>('security-encrypt').checked).toBe(false);

    await typeInto(need('security-current'), 'long enough');
    await waitFor(() => !need<HTMLInputElement>('security-encrypt').disabled);
    await click(need('security-encrypt'));
    await waitFor(() => document.getElementById('confirm-title') !== null);
    expect(document.getElementById('confirm-title')!.textContent).toBe('Encrypt data?');
    await click(need('confirm-cancel'));
    expect(bridge.calls('security.prepare')).toHaveLength(2);
    expect(bridge.calls('security.apply')).toHaveLength(0);

    await click(need('security-encrypt'));
    await waitFor(() => document.getElementById('confirm-title') !== null);
    expect(need('confirm-ok').textContent).toBe('Encrypt');
    await click(need('confirm-ok'));
    await waitFor(() => noticeText() === 'Data is now encrypted.');
    expect(bridge.calls('security.prepare').at(-1)).toEqual({ action: 'encryptOn', current: 'long enough', password: '' });
    await flush();
    expect(need<HTMLInputElement>('security-encrypt').checked).toBe(true);
    expect(byTestId('security-guide')).toBeNull();
    expect(need<HTMLInputElement>('security-current').value).toBe('');
  });

  it('shows "The password could not be saved." for failures the core does not explain', async () => {
    const bridge = mountSection(status({ passwordSet: true }));
    bridge.handlers['security.apply'] = () => {
      throw refusal('bridge', 'Command security.apply: internal detail');
    };
    await typeInto(await waitFor(() => byTestId<HTMLInputElement>('security-current')), 'long enough');
    await waitFor(() => !need<HTMLInputElement>('security-encrypt').disabled);
    await click(need('security-encrypt'));
    await waitFor(() => document.getElementById('confirm-title') !== null);
    await click(need('confirm-ok'));
    await waitFor(() => noticeText() === 'The password could not be saved.');
  });

  it('"Lock now" locks in the shell and starts the page again', async () => {
    const reload = vi.spyOn(reloading, 'reload').mockImplementation(() => {});
    const bridge = mountSection(status({ passwordSet: true }));
    bridge.handlers['security.lock'] = () => null;
    await click(await waitFor(() => byTestId('security-lock-now')));
    expect(bridge.calls('security.lock')).toHaveLength(1);
    expect(reload).toHaveBeenCalledTimes(1);
  });
});

describe('password prompt', () => {
  it('in creating mode checks length and repetition before the caller sees anything', async () => {
    installRecordedCore('empty');
    mount(<PasswordPromptHost />);
    const submit = vi.fn(async () => {});
    const answer = askPassword({ title: 'Protect the key file', creating: true, submitLabel: 'Save', submit });
    await flush();
    expect(need('password-prompt-submit').textContent).toBe('Save');
    await typeInto(need('password-prompt-password'), 'short');
    await waitFor(() => byTestId('password-prompt-problem')?.textContent === 'The password needs at least 8 characters.');
    await typeInto(need('password-prompt-password'), 'long enough');
    await typeInto(need('password-prompt-repeat'), 'long enougH');
    await waitFor(() => byTestId('password-prompt-problem')?.textContent === 'The two passwords do not match.');
    expect(need<HTMLButtonElement>('password-prompt-submit').disabled).toBe(true);
    // Enter as soon as the field shows the last keystroke: the prompt asks the core about what is typed.
    await typeInto(need('password-prompt-repeat'), 'long enough');
    await act(() => need('password-prompt-submit').closest('form')!.requestSubmit());
    await waitFor(() => submit.mock.calls.length > 0);
    expect(submit).toHaveBeenCalledWith('long enough');
    expect(await answer).toBe(true);
    expect(byTestId('password-prompt')).toBeNull();
  });

  it('says "Open" by default; a refusal empties the field, shows the reason and asks again', async () => {
    installRecordedCore('empty');
    mount(<PasswordPromptHost />);
    const submit = vi.fn(async (password: string) => {
      if (password !== 'right') throw refusal('decryption-failed', 'The backup could not be decrypted.');
    });
    const answer = askPassword({ title: 'Encrypted backup', message: 'Enter the password of the backup.', submit });
    await flush();
    expect(need('password-prompt-submit').textContent).toBe('Open');
    expect(byTestId('password-prompt-repeat')).toBeNull();
    const field = need<HTMLInputElement>('password-prompt-password');
    await typeInto(field, 'wrong');
    await click(need('password-prompt-submit'));
    await waitFor(() => byTestId('password-prompt-problem'));
    expect(need('password-prompt-problem').textContent).toBe('The backup could not be decrypted.');
    expect(field.value).toBe('');
    expect(document.activeElement).toBe(field);

    await click(need('password-prompt-cancel'));
    expect(await answer).toBe(false);
  });
});
