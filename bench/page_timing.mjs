// What a user waits for on a large workspace, measured in the real program's page: the bridge round
// trip of the main view, and "New project" + Enter until the new project's settings show, with the
// moment the core's change event reaches the page on the way. Creations repeat, since one figure on
// a busy machine says little; reports medians and maxima. `make bench` runs it on a release build
// under Xvfb.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { App } from '../tests/e2e/support/app.mjs';

const entries = Number(process.env.TALLYHOUR_BENCH_ENTRIES ?? 100_000);
const prepare = process.env.TALLYHOUR_PREPARE_FOLDER;
const creations = 7;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const summary = (values) => `median ${median(values).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms`;

test(`page timings at ${entries} entries`, async () => {
  if (!prepare) throw new Error('TALLYHOUR_PREPARE_FOLDER must name the data folder tool');
  const home = mkdtempSync(join(tmpdir(), 'tallyhour-timing-'));
  execFileSync(prepare, [join(home, 'tallyhour'), String(entries)]);
  const app = await App.start({ home });
  try {
    const roundTrips = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      (async () => {
        const times = [];
        for (let i = 0; i < 30; i++) {
          const start = performance.now();
          await window.__TALLYHOUR__.invoke('query.mainView', {});
          times.push(performance.now() - start);
        }
        done(times);
      })();`);
    const changed = [];
    const shown = [];
    for (let creation = 0; creation < creations; creation++) {
      await app.type('new-project-input', `Timing project ${creation}`);
      const [changedAt, shownAt] = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        let changedAt = NaN;
        const off = window.__TALLYHOUR__.on('changed', () => {
          if (Number.isNaN(changedAt)) changedAt = performance.now() - start;
        });
        const start = performance.now();
        document.querySelector('[data-testid="new-project-input"]').form.requestSubmit();
        const look = () => {
          if (document.querySelector('[data-testid="project-settings-card"]')) {
            off();
            done([changedAt, performance.now() - start]);
          } else requestAnimationFrame(look);
        };
        look();`);
      changed.push(changedAt);
      shown.push(shownAt);
      // Closed from the page: the card may be drawn again (its activities arriving) under the driver's hand.
      await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        document.querySelector('[data-testid="project-card-close"]').click();
        const look = () => (document.querySelector('[data-testid="project-settings-card"]') ? requestAnimationFrame(look) : done());
        look();`);
    }
    console.log(`query.mainView round trip: ${summary(roundTrips)}`);
    console.log(`"New project" + Enter until the change event arrives: ${summary(changed)}`);
    console.log(`"New project" + Enter until its settings show: ${summary(shown)}`);
  } finally {
    await app.stop();
    rmSync(home, { recursive: true, force: true });
  }
});
