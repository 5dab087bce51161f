import { render, type ComponentChild } from 'preact';
import { act } from 'preact/test-utils';
import { vi } from 'vitest';
import type { BridgeEvent, HostBridge } from '../src/bridge/bridge';

let mounted: HTMLElement[] = [];

export function mount(node: ComponentChild): HTMLElement {
  const container = document.createElement('div');
  document.body.appendChild(container);
  act(() => render(node, container));
  mounted.push(container);
  return container;
}

export function cleanup(): void {
  for (const container of mounted) {
    act(() => render(null, container));
    container.remove();
  }
  mounted = [];
}

/** Lets pending promises and the renders they cause run. */
export async function flush(times = 3): Promise<void> {
  for (let i = 0; i < times; i++) {
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
  }
}

export async function waitFor<T>(probe: () => T | null | undefined | false, timeoutMs = 1000): Promise<T> {
  const start = Date.now();
  for (;;) {
    const value = probe();
    if (value) return value;
    if (Date.now() - start > timeoutMs) throw new Error('waitFor timed out');
    await flush(1);
  }
}

export function byTestId<T extends HTMLElement = HTMLElement>(testId: string, root: ParentNode = document): T | null {
  return root.querySelector<T>(`[data-testid="${testId}"]`);
}

export function allByTestId<T extends HTMLElement = HTMLElement>(testId: string, root: ParentNode = document): T[] {
  return Array.from(root.querySelectorAll<T>(`[data-testid="${testId}"]`));
}

export function need<T extends HTMLElement = HTMLElement>(testId: string, root: ParentNode = document): T {
  const element = byTestId<T>(testId, root);
  if (!element) throw new Error(`no element with data-testid="${testId}"`);
  return element;
}

export async function click(element: HTMLElement): Promise<void> {
  await act(() => {
    element.click();
  });
  await flush();
}

export async function typeInto(element: HTMLInputElement | HTMLTextAreaElement, value: string): Promise<void> {
  await act(() => {
    element.value = value;
    element.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await flush(1);
}

export async function choose(element: HTMLSelectElement, value: string): Promise<void> {
  await act(() => {
    element.value = value;
    element.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await flush(1);
}

export async function key(element: HTMLElement, keyName: string, init: KeyboardEventInit = {}): Promise<void> {
  await act(() => {
    element.dispatchEvent(new KeyboardEvent('keydown', { key: keyName, bubbles: true, cancelable: true, ...init }));
  });
  await flush(1);
}

export function noticeText(): string | null {
  return byTestId('notice-message')?.textContent ?? null;
}

export type Handler = (args: Record<string, unknown>) => unknown;

export interface MockBridge {
  invoke: ReturnType<typeof vi.fn>;
  calls: (name: string) => Record<string, unknown>[];
  emit: (event: BridgeEvent, payload: unknown) => Promise<void>;
  handlers: Record<string, Handler>;
}

/** A refusal as the bridge delivers it. */
export function refusal(code: string, message = ''): { code: string; message: string } {
  return { code, message };
}

/**
 * Installs a fake `window.__TALLYHOUR__`. A handler that throws becomes a rejection, like the
 * shell's refusals; an unknown command is refused the way the bridge does.
 */
export function installBridge(handlers: Record<string, Handler>, boot: HostBridge['boot'] = { theme: 'light', language: 'en' }): MockBridge {
  const listeners: Record<string, Set<(payload: unknown) => void>> = { changed: new Set(), flags: new Set() };
  const invoke = vi.fn(async (name: string, args: Record<string, unknown> = {}) => {
    const handler = handlers[name];
    if (!handler) throw refusal('bridge', `unknown command ${name}`);
    return handler(structuredClone(args));
  });
  // Calls sent together are served one by one, as the shell does, and counted as calls.
  const invokeAll = async (calls: { name: string; args: object }[]) =>
    Promise.all(
      calls.map(({ name, args }) =>
        invoke(name, args as Record<string, unknown>).then(
          (value) => ({ ok: true, value }),
          (reason: unknown) => ({ ok: false, value: reason }),
        ),
      ),
    );
  window.__TALLYHOUR__ = {
    invoke: invoke as HostBridge['invoke'],
    invokeAll,
    on: ((event: string, handler: (payload: unknown) => void) => {
      (listeners[event] ??= new Set()).add(handler);
      return () => listeners[event]!.delete(handler);
    }) as HostBridge['on'],
    boot,
  };
  return {
    invoke,
    handlers,
    calls: (name) => invoke.mock.calls.filter(([called]) => called === name).map(([, args]) => args as Record<string, unknown>),
    emit: async (event, payload) => {
      await act(() => listeners[event]!.forEach((handler) => handler(payload)));
      await flush();
    },
  };
}
