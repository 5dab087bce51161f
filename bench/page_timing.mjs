// What a user waits for on a large workspace, measured in the real program's page: the bridge round
// trip of the main view, and "New project" + Enter until the new project's settings show. Reports
// the times; `make bench` runs it on a release build under Xvfb.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { App } from '../tests/e2e/support/app.mjs';

const entries = Number(process.env.TALLYHOUR_BENCH_ENTRIES ?? 100_000);
const prepare = process.env.TALLYHOUR_PREPARE_FOLDER;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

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
    await app.type('new-project-input', 'Timing project');
    const created = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const start = performance.now();
      document.querySelector('[data-testid="new-project-input"]').form.requestSubmit();
      const look = () => {
        if (document.querySelector('[data-testid="project-settings-card"]')) done(performance.now() - start);
        else requestAnimationFrame(look);
      };
      look();`);
    console.log(`query.mainView round trip: median ${median(roundTrips).toFixed(1)} ms, max ${Math.max(...roundTrips).toFixed(1)} ms`);
    console.log(`"New project" + Enter until its settings show: ${created.toFixed(1)} ms`);
  } finally {
    await app.stop();
    rmSync(home, { recursive: true, force: true });
  }
});
