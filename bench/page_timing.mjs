// What a user waits for on a large workspace, measured in the real program's page, step by step:
// the keystroke's event, each bridge message (the action's command, the re-queries after the
// change event), the change event itself, the page's rendering and the next frame. Timed actions:
// "New project" + Enter until the new project is listed and selected, starting the timer until the
// running display shows, a manual entry until it is listed in the evaluation. Besides: every query
// the page sent, asked again while idle, and the round trips of the first seconds after the main
// view appears. Each action repeats, since one figure on a busy machine says little; reports
// medians and maxima. `make bench` runs it on a release build under Xvfb.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { App } from '../tests/e2e/support/app.mjs';

const entries = Number(process.env.TALLYHOUR_BENCH_ENTRIES ?? 100_000);
const runs = Number(process.env.TALLYHOUR_BENCH_RUNS ?? 20);
const prepare = process.env.TALLYHOUR_PREPARE_FOLDER;
const startWindowMs = 3_000;
// WebDriver's Enter key (the driver's package is the scenarios' own).
const enter = '\uE007';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const figures = (values) =>
  values.length === 0 ? 'none' : `median ${median(values).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms`;

/**
 * Installed once in the page: every bridge message with its send and answer times, every change
 * event, and the moments the page's tree changes. Messages are seen at the page's end of the
 * channel, so a round trip holds the transport both ways and the host's work in between.
 */
const probeScript = `
  if (window.__probe) return;
  const handler = window.webkit.messageHandlers.tallyhour;
  const post = handler.postMessage.bind(handler);
  const probe = { log: [], armed: null };
  const note = (record) => { if (probe.armed) probe.log.push(record); return record; };
  handler.postMessage = (text) => {
    const message = JSON.parse(text);
    // Queries sent together travel as one batch: named by what it holds.
    const calls = message.batch ?? [message];
    const name = message.batch ? 'batch of ' + calls.map((call) => call.name).join(', ') : message.name;
    const record = note({ kind: 'message', name, calls, start: performance.now() });
    return post(text).then((reply) => {
      record.end = performance.now();
      record.bytes = reply.length;
      if (record.name.startsWith('core.')) record.reply = reply;
      return reply;
    });
  };
  window.__TALLYHOUR__.on('changed', (event) => note({ kind: 'changed', keys: event.keys, at: performance.now() }));
  document.addEventListener('keydown', (event) => note({ kind: 'key', key: event.key, at: event.timeStamp }), true);
  document.addEventListener('click', (event) => note({ kind: 'key', key: 'click', at: event.timeStamp }), true);
  new MutationObserver(() => {
    const at = performance.now();
    note({ kind: 'mutation', at });
    if (probe.armed) probe.armed.check(at);
  }).observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });
  window.__probe = probe;`;

/**
 * Arms the probe for one action: `condition` (a function body over the log) is checked after every
 * change of the page's tree; once it holds, the next animation frame ends the action.
 */
const armScript = (condition) => `
  const probe = window.__probe;
  const condition = (log) => { ${condition} };
  probe.log = [];
  let resolve;
  const finished = new Promise((done) => (resolve = done));
  probe.armed = {
    shownAt: NaN,
    check(at) {
      if (!Number.isNaN(this.shownAt) || !condition(probe.log)) return;
      this.shownAt = at;
      requestAnimationFrame(() => resolve({ shownAt: at, frameAt: performance.now() }));
    },
  };
  probe.finished = finished.then((end) => {
    const log = probe.log;
    probe.armed = null;
    probe.log = [];
    return JSON.stringify({ ...end, log });
  });`;

const collectScript = `
  const done = arguments[arguments.length - 1];
  const limit = setTimeout(() => done(JSON.stringify({ timeout: true, log: window.__probe.log })), 10000);
  window.__probe.finished.then((text) => { clearTimeout(limit); done(text); });`;

/** The id in the answer of the action's `core.` command. */
const createdIdCondition = (test) => `
  const reply = log.find((record) => record.kind === 'message' && record.name.startsWith('core.') && record.reply);
  if (!reply) return false;
  const id = JSON.parse(reply.reply).value?.id;
  return !!id && (${test});`;

const actions = {
  'New project + Enter until listed and selected': {
    prepare: async (app, run) => app.type('new-project-input', `Timing project ${run}`),
    act: (app) => app.driver.findElement({ css: '[data-testid="new-project-input"]' }).then((input) => input.sendKeys(enter)),
    condition: createdIdCondition(`
      document.querySelector('[data-project-id="' + CSS.escape(id) + '"] [aria-current="true"]') !== null &&
      document.querySelector('[data-testid="new-project-input"]').value === ''`),
    // The card of the new project opens as well; closed from the page, since it may be drawn again
    // (its activities arriving) under the driver's hand.
    after: (app) =>
      app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const close = () => {
          const button = document.querySelector('[data-testid="project-card-close"]');
          if (button) button.click();
          if (document.querySelector('[data-testid="project-settings-card"]')) requestAnimationFrame(close);
          else done();
        };
        close();`),
  },
  'timer start until the running display shows': {
    act: (app) => app.driver.findElement({ css: '[data-testid="timer-toggle"]' }).then((button) => button.click()),
    condition: `return document.querySelector('[data-testid="timer-status"]') !== null;`,
    after: async (app) => {
      await app.click('timer-toggle');
      await app.absent('[data-testid="timer-status"]');
    },
  },
  'manual entry + Enter until listed in the evaluation': {
    prepare: async (app) => {
      await app.click('entry-add-now');
      await app.type('entry-add-duration', '0:30');
      await app.eventually(
        async () => (await app.byTestId('entry-add-save')).isEnabled(),
        (enabled) => enabled,
        'a valid duration enables saving',
      );
    },
    act: (app) => app.driver.findElement({ css: '[data-testid="entry-add-duration"]' }).then((input) => input.sendKeys(enter)),
    condition: createdIdCondition(`document.querySelector('[data-entry-id="' + CSS.escape(id) + '"]') !== null`),
  },
};

/** One action's steps, measured from the keystroke's event (or the click) on. */
function steps(outcome) {
  const { log } = outcome;
  const key = log.find((record) => record.kind === 'key');
  const origin = key?.at ?? log.find((record) => record.kind === 'message')?.start ?? outcome.shownAt;
  const messages = log.filter((record) => record.kind === 'message');
  const action = messages.find((record) => record.name.startsWith('core.'));
  const changed = log.find((record) => record.kind === 'changed');
  const lastReply = Math.max(...messages.filter((record) => record.end <= outcome.shownAt).map((record) => record.end));
  const result = {
    'event → action sent': (action?.start ?? NaN) - origin,
    'action round trip': (action?.end ?? NaN) - (action?.start ?? NaN),
    'change event arrives (from start)': (changed?.at ?? NaN) - origin,
    'last answer before shown (from start)': lastReply - origin,
    'shown in the page (from start)': outcome.shownAt - origin,
    'next frame (from start)': outcome.frameAt - origin,
  };
  for (const message of messages) {
    if (message === action) continue;
    result[`  ${message.name} round trip`] = message.end - message.start;
  }
  result['queries sent'] = messages.flatMap((record) => record.calls).filter((call) => call.name.startsWith('query.')).length;
  return result;
}

function report(title, samples) {
  console.log(`== ${title} (${samples.length} runs)`);
  const names = [...new Set(samples.flatMap((sample) => Object.keys(sample)))];
  for (const name of names) {
    const values = samples.map((sample) => sample[name]).filter((value) => Number.isFinite(value));
    console.log(`${name.padEnd(48)} ${name === 'queries sent' ? `median ${median(values)}, max ${Math.max(...values)}` : figures(values)}`);
  }
}

test(`page timings at ${entries} entries`, async () => {
  if (!prepare) throw new Error('TALLYHOUR_PREPARE_FOLDER must name the data folder tool');
  const home = mkdtempSync(join(tmpdir(), 'tallyhour-timing-'));
  execFileSync(prepare, [join(home, 'tallyhour'), String(entries)]);
  console.log(`load average before start: ${loadavg().map((load) => load.toFixed(2)).join(' ')}`);
  const app = await App.start({ home });
  try {
    // Straight after the main view appears, with a first change: the start's own work (the first save,
    // index builds, the page's first queries) competes with each answer.
    const early = JSON.parse(
      await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        (async () => {
          // The first change after the start: its save renders the whole workspace afresh.
          const view = await window.__TALLYHOUR__.invoke('query.mainView', {});
          const other = view.projects.find((row) => row.project.id !== view.selectedProjectId);
          await window.__TALLYHOUR__.invoke('core.selectProject', { projectId: other.project.id });
          const since = performance.now();
          const times = [];
          while (performance.now() - since < ${startWindowMs}) {
            const start = performance.now();
            await window.__TALLYHOUR__.invoke('query.mainView', {});
            times.push(performance.now() - start);
            await new Promise((next) => setTimeout(next, 20));
          }
          done(JSON.stringify({ since, times }));
        })();`),
    );
    console.log(`round trips from ${early.since.toFixed(0)} ms after the page's start for ${startWindowMs} ms, a change first (query.mainView, ${early.times.length}): ${figures(early.times)}`);

    await app.driver.executeScript(probeScript);
    const queries = new Map();
    for (const [title, action] of Object.entries(actions)) {
      const samples = [];
      for (let run = 0; run < runs; run++) {
        await action.prepare?.(app, run);
        await app.settled();
        await app.driver.executeScript(armScript(action.condition));
        await action.act(app);
        const outcome = JSON.parse(await app.driver.executeAsyncScript(collectScript));
        if (outcome.timeout) throw new Error(`${title}: never shown; seen ${JSON.stringify(outcome.log.filter((r) => r.kind !== 'mutation'))}`);
        samples.push(steps(outcome));
        for (const record of outcome.log) {
          if (record.kind !== 'message') continue;
          for (const call of record.calls) if (call.name.startsWith('query.')) queries.set(JSON.stringify(call), call.name);
        }
        await action.after?.(app);
      }
      report(title, samples);
    }

    // Every query the page sent during the actions, asked again while nothing else happens.
    const idle = JSON.parse(
      await app.driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const post = window.webkit.messageHandlers.tallyhour.postMessage;
         (async () => {
           const times = {};
           for (const text of arguments[0]) {
             const name = JSON.parse(text).name;
             for (let run = 0; run < ${runs}; run++) {
               await new Promise((next) => setTimeout(next, 5));
               const start = performance.now();
               const reply = await post(text);
               (times[name + ' (' + reply.length + ' bytes)'] ??= []).push(performance.now() - start);
             }
           }
           done(JSON.stringify(times));
         })();`,
        [...queries.keys()],
      ),
    );
    console.log(`== idle round trips (${runs} each)`);
    for (const [name, times] of Object.entries(idle)) console.log(`${name.padEnd(60)} ${figures(times)}`);
    console.log(`load average at the end: ${loadavg().map((load) => load.toFixed(2)).join(' ')}`);
  } finally {
    await app.stop();
    rmSync(home, { recursive: true, force: true });
  }
});
