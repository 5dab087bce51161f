import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import type { SecurityStatus } from '../src/bridge/bridge';
import { installBridge, type Handler, type MockBridge } from './helpers';

/**
 * The core as the interface's tests meet it: replies the real core gave to a scripted run of calls,
 * recorded by the core's tests into `fixtures/` (see tests/core/views/recorded_replies_test.cpp).
 * Nothing here decides anything, so these tests cannot pass against a core that answers otherwise.
 */

type Reply = { ok: true; value: unknown } | { ok: false; error: { code: string; message: string } };
interface Recorded {
  name: string;
  args: Record<string, unknown>;
  reply: Reply;
}
interface Recording {
  scenario: string;
  /** The queries' replies in each state: before the first command and after each one. */
  states: Recorded[][];
  /** The commands in the order the interface must send them; each leads to the next state. */
  commands: (Recorded & { changed: string[] })[];
}

export interface RecordedCore extends MockBridge {
  /** Calls the recording does not hold, in the order they came; a test fails when any remain. */
  unrecorded: string[];
}

// The tests run from the interface's folder (`npm test` there).
const fixtures = resolve(process.cwd(), 'tests', 'fixtures');

let active: RecordedCore | null = null;

function same(a: unknown, b: unknown): boolean {
  return JSON.stringify(sorted(a)) === JSON.stringify(sorted(b));
}

function sorted(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(sorted);
  if (value && typeof value === 'object') {
    return Object.fromEntries(
      Object.keys(value)
        .sort()
        .map((key) => [key, sorted((value as Record<string, unknown>)[key])]),
    );
  }
  return value;
}

function settle(reply: Reply): unknown {
  if (!reply.ok) throw reply.error;
  return reply.value;
}

/** The security status of a program without app password, as the shell reports it; `changes` alter it. */
export function securityStatus(changes: Partial<SecurityStatus> = {}): SecurityStatus {
  return {
    passwordSet: false,
    encryptionSetUp: false,
    encryptionActive: false,
    degraded: false,
    minLength: 4,
    encryptionMinLength: 8,
    locked: false,
    ...changes,
  };
}

/** The shell's own commands as a plain start answers them; a test replaces them through `handlers`. */
const shellDefaults: Record<string, Handler> = {
  'app.ready': () => null,
  'core.setLanguage': () => null,
  'core.setTheme': () => null,
  'security.status': () => securityStatus(),
  // The idle reminder lives in the shell; a test that shows its banner answers these itself.
  'idle.activity': () => null,
  'idle.visible': () => null,
  // The backup reminder's decision is the core's (tested there); a test that shows it answers itself.
  'query.backupReminder': () => ({ due: false, message: '', dismiss: '' }),
};

/**
 * Commands the page sends on its own, not on a user's action (blocked-area enforcement at start and
 * on a timer): recorded with the queries of each state, where they changed nothing.
 */
const background = new Set(['core.enforceBlockedAreas']);

interface PasswordDraftRecord {
  passwordSet: boolean;
  encryptionSetUp: boolean;
  args: Record<string, unknown>;
  reply: unknown;
}

let drafts: PasswordDraftRecord[] | null = null;

/**
 * Answers the password forms as the core did for the typed fields (fixtures/password-drafts.json),
 * for the app password as `status` describes it; `otherwise` answers what the recording lacks.
 */
export function recordedPasswordDrafts(
  status: () => Promise<SecurityStatus> = async () => securityStatus(),
  otherwise: Handler = (args) => {
    throw new Error(`No recorded verdict for the password form ${JSON.stringify(args)}`);
  },
): Handler {
  drafts ??= (JSON.parse(readFileSync(resolve(fixtures, 'password-drafts.json'), 'utf8')) as { drafts: PasswordDraftRecord[] }).drafts;
  const recorded = drafts;
  return async (args) => {
    const current = await status();
    const found = recorded.find(
      (draft) => draft.passwordSet === current.passwordSet && draft.encryptionSetUp === current.encryptionSetUp && same(draft.args, args),
    );
    return found ? found.reply : otherwise(args);
  };
}

/**
 * Serves the recording `name`. Commands of the shell rather than the core (readiness, language,
 * theme, security, storage) answer as a plain start does unless the test says otherwise.
 */
export function installRecordedCore(name: string): RecordedCore {
  const recording = JSON.parse(readFileSync(resolve(fixtures, `${name}.json`), 'utf8')) as Recording;
  let step = 0;
  let revision = 1;
  const unrecorded: string[] = [];
  const refuse = (command: string, args: Record<string, unknown>) => {
    unrecorded.push(`${command} ${JSON.stringify(args)} in state ${step} of ${recording.scenario}`);
    throw { code: 'unrecorded', message: `The recording ${recording.scenario} holds no reply to ${command}.` };
  };
  const names = new Set([...recording.states.flat().map((call) => call.name), ...recording.commands.map((call) => call.name)]);
  const handlers: Record<string, Handler> = { ...shellDefaults };
  for (const command of names) {
    handlers[command] = (args) => {
      if (command.startsWith('query.') || background.has(command)) {
        const found = recording.states[step]!.find((call) => call.name === command && same(call.args, args));
        if (found) return settle(found.reply);
      }
      if (!command.startsWith('query.')) {
        const next = recording.commands[step];
        if (next && next.name === command && same(next.args, args)) {
          step++;
          if (next.changed.length > 0) {
            revision++;
            const payload = { revision, keys: next.changed };
            queueMicrotask(() => void bridge.emit('changed', payload));
          }
          return settle(next.reply);
        }
      }
      return refuse(command, args);
    };
  }
  // Any other command is a call the recording does not hold either.
  const served = new Proxy(handlers, {
    get: (known, command: string) =>
      known[command] ?? ((args: Record<string, unknown>) => refuse(command, args)),
  });
  // The password forms' verdicts, for the app password as the test's security status describes it.
  handlers['query.passwordDraft'] = recordedPasswordDrafts(
    async () => (await handlers['security.status']!({})) as SecurityStatus,
    (args) => refuse('query.passwordDraft', args),
  );
  const bridge = installBridge(served);
  active = Object.assign(bridge, { unrecorded });
  return active;
}

/** Run after every test: a call the recording does not hold fails the test that made it. */
export function expectOnlyRecordedCalls(): void {
  const core = active;
  active = null;
  if (core && core.unrecorded.length > 0) throw new Error(`Calls without a recorded reply:\n${core.unrecorded.join('\n')}`);
}
