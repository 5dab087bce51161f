import type { ArgsOf, Changed, CommandName, ResultOf } from './generated';

export type * from './generated';

export type Language = 'de' | 'en' | 'fr' | 'es' | 'it' | 'nl';
export type Theme = 'dark' | 'light';

export interface Flags {
  persistFailed: boolean;
  storageDegraded: boolean;
}

/** A store event for the plugins (`timer:started`, `entry:created`, …) with its data. */
export interface HookEvent {
  name: string;
  payload: unknown;
}

/** A plugin asks for one of its panels (`key` = plugin id + `:` + panel id). */
export interface PluginPanelRequest {
  key: string;
  params: Record<string, unknown>;
}

/** A notice a plugin shows through its API. */
export interface PluginNotice {
  message: string;
  kind: 'success' | 'info' | 'error';
  /** An action button: its label and the command it runs with its arguments. */
  options?: { action?: { label: string; command: string; args?: Record<string, unknown> } };
}

/** A plugin opens the settings at a section (`plugins` for the plugin list). */
export interface SettingsRequest {
  section: string;
  focus: string;
}

interface EventPayloads {
  changed: Changed;
  flags: Flags;
  hook: HookEvent;
  pluginPanel: PluginPanelRequest;
  pluginNotice: PluginNotice;
  openSettings: SettingsRequest;
  showEntriesInCalendar: { entryIds: string[] };
  /** A plugin restored a backup: its notice (may be empty) and the preferences the core applied. */
  restored: { notice: string; language: string | null; theme: string | null };
  /** A plugin waits for the page to draw what it was sent until now; answered with its `id`. */
  flushUi: { id: number };
  /** A plugin deleted all data: the page starts afresh, or shows why nothing was deleted. */
  dataCleared: { error: string | null };
  /** A compose handed to the panel `providerKey` ended: the page returns where it came from. */
  composeEnded: { providerKey: string; returnParams: Record<string, unknown> | null };
}

export type BridgeEvent = keyof EventPayloads;

/** A reply among several sent together: a result, or a refusal as `invoke` rejects with it. */
export interface Settled {
  ok: boolean;
  value: unknown;
}

export interface HostBridge {
  invoke(name: string, args?: object): Promise<unknown>;
  /** Several calls in one message, answered together in their order. */
  invokeAll(calls: { name: string; args: object }[]): Promise<Settled[]>;
  on<E extends BridgeEvent>(event: E, handler: (payload: EventPayloads[E]) => void): () => void;
  boot?: { theme?: Theme; language?: Language };
  Channel?: unknown;
}

declare global {
  interface Window {
    __TALLYHOUR__?: HostBridge;
  }
}

/** A refusal as the UI handles it: `message` is user text when the core sent one, else empty. */
export class BridgeError extends Error {
  readonly code: string;
  /** Further text fields of the refusal, e.g. the storage `key` and `raw` text of unreadable data. */
  readonly details: Readonly<Record<string, string>>;
  constructor(code: string, message: string, details: Record<string, string> = {}) {
    super(message);
    this.name = 'BridgeError';
    this.code = code;
    this.details = details;
  }
}

// The core's commands and the bridge reject with `{ code, message, ...fields }`; a host command's bare
// code string or anything thrown on the way (a JS error in the shell's glue) must still come out as
// one shape so the guard can decide what to show.
export function toBridgeError(reason: unknown): BridgeError {
  if (reason instanceof BridgeError) return reason;
  if (reason && typeof reason === 'object') {
    const { code, message, ...rest } = reason as { code?: unknown; message?: unknown };
    const details: Record<string, string> = {};
    for (const [name, value] of Object.entries(rest)) if (typeof value === 'string') details[name] = value;
    return new BridgeError(
      typeof code === 'string' && code ? code : 'failed',
      typeof message === 'string' ? message : '',
      details,
    );
  }
  if (typeof reason === 'string' && reason) return new BridgeError(reason, '');
  return new BridgeError('failed', '');
}

function host(): HostBridge {
  const bridge = window.__TALLYHOUR__;
  // The page only ever runs inside the shell, which defines the bridge before any script; a missing
  // bridge is a broken build or start, and the boot watchdog reports the throw as a crash.
  if (!bridge) throw new Error('Tallyhour bridge is missing');
  return bridge;
}

type ArgsParam<K extends CommandName> = keyof ArgsOf<K> extends never ? [args?: ArgsOf<K>] : [args: ArgsOf<K>];

export async function invoke<K extends CommandName>(name: K, ...[args]: ArgsParam<K>): Promise<ResultOf<K>> {
  try {
    return (await host().invoke(name, args ?? {})) as ResultOf<K>;
  } catch (reason) {
    throw toBridgeError(reason);
  }
}

/**
 * Several calls in one round trip, their replies delivered together in the calls' order; a refusal
 * comes as a BridgeError in its place.
 */
export async function invokeAll(calls: { name: CommandName; args: object }[]): Promise<Settled[]> {
  const settled = await host().invokeAll(calls);
  return settled.map((reply) => (reply.ok ? reply : { ok: false, value: toBridgeError(reply.value) }));
}

export function on<E extends BridgeEvent>(event: E, handler: (payload: EventPayloads[E]) => void): () => void {
  return host().on(event, handler);
}

export function bootPreferences(): { theme: Theme; language: Language } {
  const boot = window.__TALLYHOUR__?.boot ?? {};
  const languages: Language[] = ['de', 'en', 'fr', 'es', 'it', 'nl'];
  return {
    theme: boot.theme === 'dark' ? 'dark' : 'light',
    language: languages.includes(boot.language as Language) ? (boot.language as Language) : 'de',
  };
}
