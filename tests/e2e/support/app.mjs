// Starts the real program under WebKitWebDriver and offers the few steps the scenarios need.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, afterEach } from 'node:test';
import { fileURLToPath } from 'node:url';
import { Builder, By, until } from 'selenium-webdriver';
import { inTestNetwork } from './test-network.mjs';
import { captureWindow } from './window-capture.mjs';

const axeSource = readFileSync(fileURLToPath(import.meta.resolve('axe-core/axe.min.js')), 'utf8');

const binary = process.env.TALLYHOUR_BINARY;
// Fixed under the repository's build folder, whichever build folder ran the tests.
const screenshots = fileURLToPath(new URL('../../../build/e2e-screenshots/', import.meta.url));
const waitMs = 20_000;

/** The app's texts in one language, as the page shows them. */
export function catalogue(language) {
  return JSON.parse(readFileSync(new URL(`../../../assets/i18n/${language}.json`, import.meta.url), 'utf8'));
}

/**
 * The driver's port, from a range that belongs to this file's display: the display number is held
 * by its Xvfb for as long as the file runs (support/on-own-display.sh), so files side by side never
 * pick the same port, and the range lies below the ephemeral ports that connections take on their
 * own. Each start takes the next port of the range; a file starts far fewer programs than it holds.
 */
const portsPerDisplay = 50;
let startsOnThisDisplay = 0;
function driverPort() {
  const display = /^:(\d+)/.exec(process.env.DISPLAY ?? '');
  if (!display || Number(display[1]) >= 200) {
    throw new Error(`the scenarios need a display below :200 of their own (support/on-own-display.sh); DISPLAY is ${process.env.DISPLAY}`);
  }
  return 20_000 + Number(display[1]) * portsPerDisplay + (startsOnThisDisplay++ % portsPerDisplay);
}

async function waitForDriver(port, driverProcess) {
  const deadline = Date.now() + waitMs;
  while (Date.now() < deadline) {
    if (driverProcess.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driverProcess.exitCode}`);
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('WebKitWebDriver did not start');
}

export class App {
  /**
   * One program per scenario file; every start gets a fresh home so nothing leaks between files.
   * `home` starts on an existing home instead (a restart; the caller removes it). `onboarding`:
   * 'skip' answers the first-run wizard with "Skip" when it shows, 'keep' leaves it open.
   * `locked`: the program is expected to start on the lock screen; start() returns once it shows
   * and leaves unlocking (and the wizard, which cannot show before) to the caller.
   * `env`: further environment variables for the program; `args`: further command-line arguments.
   * `network`: {hosts, authority} runs the program in the test's own network (support/test-network.mjs).
   */
  static async start({ home: givenHome, onboarding = 'skip', locked = false, env: extraEnv = {}, args = [], network } = {}) {
    if (!binary) throw new Error('TALLYHOUR_BINARY must name the program under test');
    const home = givenHome ?? mkdtempSync(join(tmpdir(), 'tallyhour-e2e-'));
    const port = driverPort();
    // The user's data and settings stay out of reach; the caches (shaders, fonts) are shared and harmless.
    const env = {
      ...process.env,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_HOME: join(home, 'data'),
      TALLYHOUR_DATA_DIR: join(home, 'tallyhour'),
      ASAN_OPTIONS: 'detect_leaks=0',
      ...extraEnv,
    };
    // The program's own output (sanitizer reports, GTK warnings) goes to the test log: it explains crashes.
    const driverCommand = network
      ? inTestNetwork(network, 'WebKitWebDriver', [`--port=${port}`])
      : { command: 'WebKitWebDriver', args: [`--port=${port}`], cleanup: () => {} };
    const driverProcess = spawn(driverCommand.command, driverCommand.args, { env, stdio: ['ignore', 'inherit', 'inherit'] });
    driverProcess.once('exit', driverCommand.cleanup);
    // The driver shares this process's output, so the test runner waits for it: it must not outlive a crashed scenario.
    process.once('exit', () => driverProcess.kill());
    let driver;
    try {
      await waitForDriver(port, driverProcess);
      driver = await new Builder()
        .usingServer(`http://127.0.0.1:${port}`)
        .withCapabilities({
          browserName: 'tallyhour',
          'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] },
        })
        .build();
    } catch (error) {
      driverProcess.kill();
      if (!givenHome) rmSync(home, { recursive: true, force: true });
      throw error;
    }
    const app = new App(driver, driverProcess, home, !givenHome);
    if (locked) {
      await app.byTestId('lock-screen');
      return app;
    }
    await app.byTestId('projects-panel');
    if (onboarding === 'skip') await app.skipOnboarding();
    return app;
  }

  constructor(driver, driverProcess, home, ownsHome = true) {
    this.driver = driver;
    this.driverProcess = driverProcess;
    this.home = home;
    this.ownsHome = ownsHome;
  }

  async stop() {
    try {
      await this.driver.quit();
    } finally {
      this.driverProcess.kill();
      if (this.ownsHome) rmSync(this.home, { recursive: true, force: true });
    }
  }

  /** The first-run wizard opens on an untouched workspace; "Skip" closes it and its notice goes too. */
  async skipOnboarding() {
    const { due } = await this.query('query.onboarding');
    if (!due) return;
    await this.click('onboarding-skip');
    await this.absent('[data-testid="onboarding-wizard"]');
    await this.dismissNotice();
  }

  /**
   * Waits until no element matches. Counts inside the page: a WebDriver lookup that races the
   * element's removal fails with a stale reference instead of finding nothing.
   */
  async absent(selector) {
    await this.eventually(
      () => this.driver.executeScript('return document.querySelectorAll(arguments[0]).length;', selector),
      (count) => count === 0,
      `${selector} stays open`,
    );
  }

  element(selector) {
    return this.driver.wait(until.elementLocated(By.css(selector)), waitMs, `no element ${selector}`);
  }

  async waitFor(selector) {
    const element = await this.element(selector);
    await this.driver.wait(until.elementIsVisible(element), waitMs, `${selector} stays hidden`);
    return element;
  }

  byTestId(id) {
    return this.waitFor(`[data-testid="${id}"]`);
  }

  /** Clicks once nothing covers the element any more (the fading splash, a closing dialog). */
  async click(id) {
    await this.recordNotices();
    await this.driver.wait(
      async () => {
        try {
          await (await this.byTestId(id)).click();
          return true;
        } catch (error) {
          if (error.name === 'ElementClickInterceptedError') return false;
          throw error;
        }
      },
      waitMs,
      `${id} stays covered`,
    );
  }

  /** Types the text as one burst of keys, as a fast typist or a password manager does. */
  async type(id, text, { clear = true } = {}) {
    const input = await this.byTestId(id);
    await this.recordNotices();
    if (clear) await input.clear();
    if (text) await input.sendKeys(text);
  }

  async texts(selector) {
    const elements = await this.driver.findElements(By.css(selector));
    return Promise.all(elements.map((element) => element.getText()));
  }

  // Waits until `read` returns a value for which `accept` holds, and returns it.
  async eventually(read, accept, message) {
    let last;
    try {
      await this.driver.wait(
        async () => {
          last = await read();
          return accept(last);
        },
        waitMs,
      );
    } catch (error) {
      throw new Error(`${message} (last seen: ${JSON.stringify(last)}; ${error.message})`, { cause: error });
    }
    return last;
  }

  /** Calls the bridge as the page does; for reading views, so checks see the core's data and not only pixels. */
  query(name, args = {}) {
    return this.driver.executeScript(
      'return window.__TALLYHOUR__.invoke(arguments[0], arguments[1]).then((value) => JSON.stringify(value));',
      name,
      args,
    ).then((text) => JSON.parse(text));
  }

  /**
   * Keeps, inside the page, every notice that appears from now on: a success notice leaves after a
   * few seconds, which on a busy machine can pass before a check that looks at the screen comes
   * round. Called before each action; a reloaded page gets a new recorder with its first action.
   */
  recordNotices() {
    return this.driver.executeScript(`
      if (window.__e2eNotices) return;
      window.__e2eNotices = [];
      const record = (node) => {
        if (!(node instanceof Element)) return;
        const notices = node.matches('[data-testid="notice"]') ? [node] : node.querySelectorAll('[data-testid="notice"]');
        for (const notice of notices)
          window.__e2eNotices.push({
            kind: notice.getAttribute('data-kind'),
            message: notice.querySelector('[data-testid="notice-message"]').innerText,
          });
      };
      new MutationObserver((changes) => changes.forEach((change) => change.addedNodes.forEach(record)))
        .observe(document.body, { childList: true, subtree: true });`);
  }

  /** Waits for the notice with exactly this text and kind, among those shown since the last one taken. */
  async notice(kind, message) {
    await this.recordNotices();
    const seen = await this.eventually(
      () => this.driver.executeScript('return window.__e2eNotices;'),
      (notices) => notices.some((notice) => notice.kind === kind && notice.message === message),
      `expected the ${kind} notice "${message}"`,
    );
    const taken = seen.findIndex((notice) => notice.kind === kind && notice.message === message);
    await this.driver.executeScript('window.__e2eNotices.splice(0, arguments[0]);', taken + 1);
    return seen[taken];
  }

  /** Closes the current notice and forgets those recorded, so the next check cannot see an older one. */
  async dismissNotice() {
    for (const button of await this.driver.findElements(By.css('[data-testid="notice-dismiss"]'))) {
      // A success notice may time out between finding and clicking it; gone is what we want either way.
      await button.click().catch(() => undefined);
    }
    await this.absent('[data-testid="notice"]');
    await this.driver.executeScript('if (window.__e2eNotices) window.__e2eNotices.length = 0;');
  }

  /** The open confirmation dialog's title and message. */
  async dialog() {
    await this.byTestId('confirm-dialog');
    return {
      title: await (await this.waitFor('#confirm-title')).getText(),
      message: await (await this.waitFor('#confirm-message')).getText(),
    };
  }

  /** Answers the open confirmation dialog and waits until it is gone. */
  async answerDialog(yes) {
    await this.click(yes ? 'confirm-ok' : 'confirm-cancel');
    await this.absent('[data-testid="confirm-dialog"]');
  }

  /** Switches the interface language the way a user does, in Settings › General, and closes the settings. */
  async useLanguage(language) {
    await this.click('settings-button');
    await this.click('settings-nav-general');
    const select = await this.byTestId('settings-language');
    await (await select.findElement(By.css(`option[value="${language}"]`))).click();
    const title = catalogue(language).settings.title;
    await this.eventually(
      async () => (await this.waitFor('#settings-title')).getText(),
      (text) => text === title,
      `the settings title should read "${title}"`,
    );
    await this.click('settings-close');
    await this.absent('[data-testid="settings-dialog"]');
  }

  /** Names of the rows in the projects panel, in display order; null for a row being renamed. */
  projectNames() {
    return this.driver.executeScript(
      `return [...document.querySelectorAll('[data-testid="project-row"]')]
         .map((row) => row.querySelector('.project-name')?.textContent ?? null);`,
    );
  }

  /** Waits until the projects panel lists exactly these names. */
  async expectProjects(names) {
    return this.eventually(
      () => this.projectNames(),
      (seen) => JSON.stringify(seen) === JSON.stringify(names),
      `the projects panel should list ${JSON.stringify(names)}`,
    );
  }

  async projectRow(name) {
    const row = await this.eventually(
      () =>
        this.driver.executeScript(
          `return [...document.querySelectorAll('[data-testid="project-row"]')]
             .find((row) => row.querySelector('.project-name')?.textContent === arguments[0]) ?? null;`,
          name,
        ),
      (found) => found !== null,
      `no project row named "${name}"`,
    );
    return row;
  }

  /** Fills the new-project field and presses "Create project"; the caller checks what came of it. */
  async submitNewProject(name) {
    await this.type('new-project-input', name);
    await this.click('create-project-button');
  }

  /** Opens the menu of the named project and picks an item: duplicate, rename, edit or delete. */
  async projectAction(name, item) {
    const row = await this.projectRow(name);
    await (await row.findElement(By.css('[data-testid="project-menu"]'))).click();
    await this.click(`project-menu-${item}`);
  }

  /**
   * Runs the axe-core accessibility rules over what the window shows now (an open dialog included)
   * and fails with every violation found: rule, impact and the elements concerned.
   */
  async audit(what) {
    await this.settled();
    // The library travels inside the script itself: the page's policy forbids eval, a WebDriver
    // script body is exempt.
    const result = JSON.parse(
      await this.driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         if (!window.axe) { ${axeSource}\n }
         window.axe.run(document, { resultTypes: ['violations'] }).then(
           (found) => done(JSON.stringify(found.violations.map((v) => ({
             id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.map((n) => n.target.join(' ')) })))),
           (error) => done(JSON.stringify({ error: String(error) })));`,
      ),
    );
    if (result.error) throw new Error(`axe could not audit ${what}: ${result.error}`);
    if (result.length > 0) throw new Error(`accessibility violations in ${what}:\n${JSON.stringify(result, null, 2)}`);
  }

  /**
   * Waits until every fade and flash that has an end has ended. A frame in the middle of one (the
   * page fading in after the splash, a notice sliding in) mixes its colours with the page below,
   * and what a check sees there is not what the user reads a moment later. Spinners never end and
   * are left running.
   */
  async settled() {
    await this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const ending = document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity);
       Promise.allSettled(ending.map((a) => a.finished)).then(() => done());`,
    );
  }

  async screenshot(name) {
    // The capture must show what the checks just saw: let the page paint its latest state first.
    await this.driver.executeAsyncScript(
      'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));',
    );
    mkdirSync(screenshots, { recursive: true });
    writeFileSync(join(screenshots, `${name}.png`), captureWindow(this.driverProcess.pid));
  }
}

/** Runs `scenario` on a started program and stops it afterwards, with a screenshot when it fails. */
export async function withApp(options, name, scenario) {
  const app = await App.start(options);
  try {
    await scenario(app);
  } catch (error) {
    await app.screenshot(`failed-${name}`).catch(() => undefined);
    throw error;
  } finally {
    await app.stop();
  }
}

/** Starts the program for one scenario file: stopped after the file, a screenshot of every failing test. */
export async function launch(options) {
  const app = await App.start(options);
  after(() => app.stop());
  afterEach(async (t) => {
    if (t.passed) return;
    const name = `failed-${t.name.replace(/[^a-z0-9]+/gi, '-').toLowerCase()}`;
    await app.screenshot(name).catch((error) => t.diagnostic(`no screenshot: ${error.message}`));
  });
  return app;
}

/**
 * Like `launch`, on a home with its own download folder: the shell saves downloads in the desktop's
 * download folder, which GLib reads from user-dirs.dirs. `downloaded(ending)` lists the files with
 * that ending that have arrived there. `prepareHome(home)` may set up more before the start.
 */
export async function launchWithDownloads({ prepareHome, ...options } = {}) {
  const home = mkdtempSync(join(tmpdir(), 'tallyhour-e2e-'));
  const downloads = join(home, 'downloads');
  mkdirSync(join(home, 'config'), { recursive: true });
  writeFileSync(join(home, 'config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  prepareHome?.(home);
  const app = await launch({ ...options, home });
  after(() => rmSync(home, { recursive: true, force: true }));
  const downloaded = (ending) => (existsSync(downloads) ? readdirSync(downloads).filter((name) => name.endsWith(ending)) : []);
  return { app, downloads, downloaded };
}
