import { describe, expect, it, vi } from 'vitest';
import { ConfirmHost } from '../src/components/ConfirmHost';
import { NoticeHost } from '../src/components/NoticeHost';
import { choose, confirm, openDialog } from '../src/services/confirm';
import { guard } from '../src/services/guard';
import { currentNotice, dismissNotice, showNotice, SUCCESS_MS, WITH_ACTION_MS } from '../src/services/notices';
import { click, flush, installBridge, key, mount, need, noticeText, refusal } from './helpers';
import { invoke } from '../src/bridge/bridge';
import { useView } from '../src/services/views';

describe('notices', () => {
  it.each([
    { kind: 'success' as const, action: false, lifetime: SUCCESS_MS },
    { kind: 'info' as const, action: false, lifetime: SUCCESS_MS },
    { kind: 'success' as const, action: true, lifetime: WITH_ACTION_MS },
    { kind: 'error' as const, action: true, lifetime: WITH_ACTION_MS },
  ])('a $kind notice (action: $action) disappears after $lifetime ms, not before', ({ kind, action, lifetime }) => {
    vi.useFakeTimers();
    try {
      showNotice(kind, 'Hello', action ? { label: 'Undo', run: () => undefined } : undefined);
      vi.advanceTimersByTime(lifetime - 1);
      expect(currentNotice.value?.message).toBe('Hello');
      vi.advanceTimersByTime(1);
      expect(currentNotice.value).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('keeps an error without action until it is dismissed', () => {
    vi.useFakeTimers();
    try {
      const notice = showNotice('error', 'Broken');
      vi.advanceTimersByTime(60_000);
      expect(currentNotice.value?.id).toBe(notice.id);
      dismissNotice(notice.id);
      expect(currentNotice.value).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('shows one notice at a time, and the replaced notice timer cannot remove the new one', () => {
    vi.useFakeTimers();
    try {
      showNotice('success', 'First');
      vi.advanceTimersByTime(3_000);
      showNotice('error', 'Second');
      vi.advanceTimersByTime(10_000);
      expect(currentNotice.value?.message).toBe('Second');
      dismissNotice(12345);
      expect(currentNotice.value?.message).toBe('Second');
    } finally {
      vi.useRealTimers();
    }
  });

  it('runs the action and closes the notice', async () => {
    const run = vi.fn();
    mount(<NoticeHost />);
    showNotice('success', 'Saved', { label: 'Undo', run });
    await flush();
    await click(need('notice-action'));
    expect(run).toHaveBeenCalledOnce();
    expect(noticeText()).toBeNull();
  });
});

describe('confirmation service', () => {
  const options = { title: 'T', message: 'M', confirmLabel: 'Yes', cancelLabel: 'No' };

  it('answers an open dialog with no when a new one opens', async () => {
    const first = confirm(options);
    const second = choose({ ...options, alternativeLabel: 'Other' });
    await expect(first).resolves.toBe(false);
    expect(openDialog.value?.options.alternativeLabel).toBe('Other');
    openDialog.value!.answer('alternative');
    await expect(second).resolves.toBe('alternative');
    expect(openDialog.value).toBeNull();
  });

  it.each([
    { button: 'confirm-ok', confirmed: true, chosen: 'confirm' },
    { button: 'confirm-cancel', confirmed: false, chosen: null },
    { button: 'confirm-alternative', confirmed: null, chosen: 'alternative' },
  ])('the $button button answers', async ({ button, confirmed, chosen }) => {
    mount(<ConfirmHost />);
    if (confirmed !== null) {
      const answer = confirm(options);
      await flush();
      await click(need(button));
      await expect(answer).resolves.toBe(confirmed);
    }
    const picked = choose({ ...options, alternativeLabel: 'Other' });
    await flush();
    await click(need(button));
    await expect(picked).resolves.toBe(chosen);
  });

  it('Escape answers no, and a danger dialog starts on the harmless button', async () => {
    mount(<ConfirmHost />);
    const answer = confirm({ ...options, tone: 'danger' });
    await flush();
    const dialog = need('confirm-dialog');
    expect(document.activeElement).toBe(need('confirm-cancel'));
    await key(dialog, 'Escape');
    await expect(answer).resolves.toBe(false);
  });

  it('keeps Tab inside the dialog', async () => {
    mount(<ConfirmHost />);
    void confirm(options);
    await flush();
    const dialog = need('confirm-dialog');
    need('confirm-ok').focus();
    await key(document.activeElement as HTMLElement, 'Tab');
    expect(document.activeElement).toBe(need('confirm-cancel'));
    await key(document.activeElement as HTMLElement, 'Tab', { shiftKey: true });
    expect(document.activeElement).toBe(need('confirm-ok'));
    expect(dialog.contains(document.activeElement)).toBe(true);
  });

  it('makes the page behind it inert while open, notices excepted, and gives it back on close', async () => {
    mount(
      <div>
        <button type="button" data-testid="behind">
          Behind
        </button>
        <ConfirmHost />
        <NoticeHost />
      </div>,
    );
    const answer = confirm(options);
    await flush();
    const page = need('behind');
    expect(page.closest('[inert]')).not.toBeNull();
    expect(need('confirm-dialog').closest('[inert]')).toBeNull();
    expect(document.querySelector('.notice-region')!.closest('[inert]')).toBeNull();
    await click(need('confirm-ok'));
    await expect(answer).resolves.toBe(true);
    expect(page.closest('[inert]')).toBeNull();
    expect(document.querySelector('[inert]')).toBeNull();
  });
});

describe('guard', () => {
  it.each([
    { name: 'the core message', rejection: refusal('projectNotFound', 'The project was not found.'), shown: 'The project was not found.' },
    { name: 'the generic text for a bare code', rejection: refusal('somethingNew'), shown: 'The action could not be completed.' },
    { name: 'the generic text for a non-object', rejection: 42, shown: 'The action could not be completed.' },
  ])('shows $name as an error and no success notice', async ({ rejection, shown }) => {
    installBridge({
      'core.deleteProject': () => {
        throw rejection;
      },
    });
    const apply = vi.fn();
    const result = await guard(() => invoke('core.deleteProject', { projectId: 'p' }).then(apply), {
      success: 'notices.projectDeleted',
    });
    expect(result.ok).toBe(false);
    expect(apply).not.toHaveBeenCalled();
    expect(currentNotice.value).toMatchObject({ kind: 'error', message: shown });
  });

  it('reports the bridge code of an unknown command', async () => {
    installBridge({});
    const result = await guard(() => invoke('core.deleteProject', { projectId: 'p' }));
    expect(result).toEqual({ ok: false, code: 'bridge' });
  });

  it('shows the success notice computed from the result', async () => {
    installBridge({ 'core.removeUnusedProjectActivities': () => 3 });
    const result = await guard(() => invoke('core.removeUnusedProjectActivities'), {
      success: (count) => ({ key: 'notices.unusedActivitiesRemovedMany', params: { count } }),
    });
    expect(result).toEqual({ ok: true, value: 3 });
    expect(currentNotice.value).toMatchObject({ kind: 'success', message: 'Removed 3 unused activities.' });
  });
});

describe('view models', () => {
  function Shown({ name, keys, testId }: { name: 'query.customers' | 'query.blockedAreas'; keys?: string[]; testId: string }) {
    const data = useView(name, {}, keys).data;
    return <p data-testid={testId}>{data === null ? 'none' : JSON.stringify(data)}</p>;
  }

  it('asks the queries of one moment in one message, each once, and hands every view its own reply', async () => {
    let customers: unknown = [{ id: 'c1' }];
    const bridge = installBridge({
      'query.customers': () => customers,
      'query.blockedAreas': () => {
        throw refusal('storage', 'The workspace cannot be read.');
      },
    });
    const sent = vi.spyOn(window.__TALLYHOUR__!, 'invokeAll');
    mount(
      <>
        <NoticeHost />
        <Shown name="query.customers" testId="first" />
        <Shown name="query.customers" testId="second" />
        <Shown name="query.blockedAreas" keys={['blockedAreas']} testId="blocked" />
      </>,
    );
    await flush();
    expect(sent.mock.calls).toEqual([[[{ name: 'query.customers', args: {} }, { name: 'query.blockedAreas', args: {} }]]]);
    expect(need('first').textContent).toBe('[{"id":"c1"}]');
    expect(need('second').textContent).toBe('[{"id":"c1"}]');
    expect(need('blocked').textContent).toBe('none');
    expect(noticeText()).toBe('The workspace cannot be read.');

    // A change asks again only the views it touches, still in one message.
    customers = [{ id: 'c2' }];
    sent.mockClear();
    await bridge.emit('changed', { revision: 2, keys: ['customers'], ids: {} });
    expect(sent.mock.calls).toEqual([[[{ name: 'query.customers', args: {} }]]]);
    expect(need('first').textContent).toBe('[{"id":"c2"}]');
    expect(need('second').textContent).toBe('[{"id":"c2"}]');
    expect(bridge.calls('query.blockedAreas')).toHaveLength(1);
  });
});
