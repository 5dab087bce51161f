// The bridge serves the app's own page only: a web page cannot be brought into the window, and one
// that got there anyway would find nobody answering. A real HTTP server on the loopback plays the
// foreign page; it tries the bridge and reports what it got.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';
import { withApp } from './support/app.mjs';

const appPage = 'tallyhour://app/index.html';
const projectName = 'Quillwort Confidential';
// Time for a navigation that was let through to replace the page; the app's page must still be there.
const settleMs = 2000;

// The foreign page calls the bridge's message handler directly and reports every outcome.
const foreignPage = `<!doctype html><title>Foreign</title><script>
  const report = (what) => fetch('/report', { method: 'POST', body: what });
  report('loaded');
  try {
    window.webkit.messageHandlers.tallyhour
      .postMessage(JSON.stringify({ name: 'query.mainView', args: {} }))
      .then((answer) => report('answer:' + answer), (error) => report('refused:' + error));
  } catch (error) {
    report('no handler:' + error);
  }
</script>`;

const requests = [];
const reports = [];
let server;
let foreignUrl;

before(async () => {
  server = createServer((request, response) => {
    requests.push(request.url);
    if (request.url === '/report') {
      let body = '';
      request.on('data', (chunk) => (body += chunk));
      request.on('end', () => {
        reports.push(body);
        response.end();
      });
      return;
    }
    response.setHeader('content-type', 'text/html');
    response.end(foreignPage);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  foreignUrl = `http://127.0.0.1:${server.address().port}/foreign`;
});

after(() => server.close());

/** The app's page as it was: same document (the marker survives), same address, still answering. */
async function stillTheAppPage(app) {
  assert.equal(await app.driver.getCurrentUrl(), appPage);
  assert.equal(await app.driver.executeScript('return window.__stillHere === true;'), true);
  const view = await app.query('query.mainView');
  assert.deepEqual(
    view.projects.map((row) => row.project.name),
    [projectName],
  );
}

test('a script sending the window to a web page, a new window or a foreign page loaded otherwise gets nowhere', async () => {
  await withApp({}, 'confinement', async (app) => {
    await app.useLanguage('en');
    await app.submitNewProject(projectName);
    await app.notice('success', 'Project created.');
    await app.driver.executeScript('window.__stillHere = true;');

    await app.driver.executeScript('location.href = arguments[0];', foreignUrl);
    await app.driver.sleep(settleMs);
    await stillTheAppPage(app);

    assert.equal(await app.driver.executeScript('return window.open(arguments[0]);', foreignUrl), null);
    await app.driver.sleep(settleMs);
    assert.equal((await app.driver.getAllWindowHandles()).length, 1);
    await stillTheAppPage(app);

    // The automation session loads pages by its own way; whatever it achieves, the bridge must not answer.
    await app.driver.manage().setTimeouts({ pageLoad: settleMs });
    await app.driver.get(foreignUrl).catch(() => undefined);
    await app.driver.sleep(settleMs);

    assert.deepEqual(
      reports.filter((report) => report.startsWith('answer:')),
      [],
      'the foreign page was answered by the bridge',
    );
    assert.equal(
      reports.some((report) => report.includes(projectName)),
      false,
    );
    if ((await app.driver.getCurrentUrl()) === appPage) {
      // Refused outright: the page never loaded and the app's page goes on.
      assert.deepEqual(requests, []);
      await stillTheAppPage(app);
    } else {
      // Loaded: it ran but reached nobody.
      await app.eventually(
        async () => reports.filter((report) => !report.startsWith('loaded')),
        (outcomes) => outcomes.length > 0,
        'the foreign page should report what the bridge did',
      );
    }
  });
});
