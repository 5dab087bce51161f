import { describe, expect, it } from 'vitest';
import { formatElapsed } from '../src/format/format';
import { App } from '../src/main-view/App';
import { allByTestId, byTestId, click, key, mount, need, noticeText, typeInto, waitFor } from './helpers';
import { installRecordedCore } from './recorded-core';

async function start(scenario: string) {
  const core = installRecordedCore(scenario);
  mount(<App />);
  await waitFor(() => byTestId('timer-panel') && byTestId('evaluation-panel') && byTestId('entry-add'));
  return core;
}

describe('elapsed time', () => {
  it.each([
    [0, '00:00:00'],
    [999, '00:00:00'],
    [3_723_000, '01:02:03'],
    [36_000_000 - 1, '09:59:59'],
    [123 * 3_600_000, '123:00:00'],
    [-5_000, '00:00:00'],
  ])('%i ms reads %s', (ms, text) => expect(formatElapsed(ms)).toBe(text));
});

describe('timer panel', () => {
  it('starts with the typed note and the preselected activity, then stops and lists the entry', async () => {
    const core = await start('timer-start-stop');
    const toggle = need<HTMLButtonElement>('timer-toggle');
    expect(toggle.textContent).toBe('Start timer');
    expect(need<HTMLSelectElement>('timer-activity').value).toBe('d');
    expect(need<HTMLInputElement>('timer-note').placeholder).toBe('What are you working on?');
    expect(allByTestId('entry-row')).toHaveLength(2);

    await typeInto(need<HTMLInputElement>('timer-note'), 'Planning');
    await click(toggle);
    expect(core.calls('core.startTimer')).toEqual([{ note: 'Planning', activityId: 'd' }]);
    expect(noticeText()).toBe('Timer started.');
    await waitFor(() => need('timer-toggle').textContent === 'Stop timer');
    expect(need('timer-status').textContent).toBe('Alpha - Design');
    expect(need<HTMLInputElement>('timer-note').disabled).toBe(true);
    expect(need<HTMLSelectElement>('timer-activity').disabled).toBe(true);
    expect(need('timer-elapsed').textContent).toMatch(/^\d{2,}:\d{2}:\d{2}$/);

    await click(need('timer-toggle'));
    expect(core.calls('core.stopTimer')).toEqual([{}]);
    expect(noticeText()).toBe('Timer stopped and saved.');
    await waitFor(() => allByTestId('entry-row').length === 3);
    expect(need<HTMLInputElement>('timer-note').value).toBe('');
    expect(need('timer-toggle').textContent).toBe('Start timer');
  });

  it('counts on from the running timer’s start by the core’s clock', async () => {
    await start('timer-running');
    // Started at 00:58:57, the core says it is 01:00:00.
    expect(need('timer-elapsed').textContent).toBe('00:01:03');
    await waitFor(() => need('timer-elapsed').textContent === '00:01:04', 2_000);
    expect(need<HTMLInputElement>('timer-note').value).toBe('Planning');
  });
});

describe('idle reminder', () => {
  const nudge = {
    gapStartedAt: 1_767_225_540_000,
    returnedAt: 1_767_226_740_000,
    gapMs: 1_200_000,
    timerStartedAt: 1_767_225_537_000,
    message: 'You were away for 20 min. The timer has run since 00:58.',
  };

  it.each([
    { button: 'idle-keep', command: 'idle.keepRunning', reply: null, notice: null },
    { button: 'idle-subtract', command: 'idle.subtractBreak', reply: { projectId: 'a' }, notice: 'Timer stopped and saved.' },
  ])('shows the banner the shell reports on a key press and answers it with $command', async ({ button, command, reply, notice }) => {
    const core = await start('timer-running');
    core.handlers['idle.activity'] = () => nudge;
    core.handlers[command] = () => reply;
    await key(document.body, 'a');
    await waitFor(() => byTestId('idle-banner'));
    expect(need('idle-message').textContent).toBe(nudge.message);
    expect(core.calls('idle.activity')).toEqual([{}]);
    // A second press right after is not reported again.
    await key(document.body, 'b');
    expect(core.calls('idle.activity')).toHaveLength(1);

    await click(need(button));
    expect(core.calls(command)).toEqual([{}]);
    expect(byTestId('idle-banner')).toBeNull();
    expect(noticeText()).toBe(notice);
  });
});
