// Starts the real program under WebKitWebDriver and offers the few steps the scenarios need.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Builder, By, until } from 'selenium-webdriver';

const binary = process.env.TALLYHOUR_BINARY;
const screenshots = process.env.TALLYHOUR_SCREENSHOTS ?? resolve('../../build/e2e-screenshots');
const waitMs = 20_000;

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

async function waitForDriver(port) {
  const deadline = Date.now() + waitMs;
  while (Date.now() < deadline) {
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
  static async start({ dataDir } = {}) {
    if (!binary) throw new Error('TALLYHOUR_BINARY must name the program under test');
    const home = dataDir ?? mkdtempSync(join(tmpdir(), 'tallyhour-e2e-'));
    const port = await freePort();
    const env = {
      ...process.env,
      TALLYHOUR_DATA_DIR: join(home, 'data'),
      XDG_DOWNLOAD_DIR: join(home, 'downloads'),
      ASAN_OPTIONS: 'detect_leaks=0',
    };
    const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
    await waitForDriver(port);
    const driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: 'tallyhour',
        'webkitgtk:browserOptions': { binary, args: ['--automation'] },
      })
      .build();
    const app = new App(driver, driverProcess, home);
    await app.waitFor('[data-testid="main-view"], [data-testid="wizard"]');
    return app;
  }

  constructor(driver, driverProcess, home) {
    this.driver = driver;
    this.driverProcess = driverProcess;
    this.home = home;
  }

  async stop() {
    try {
      await this.driver.quit();
    } finally {
      this.driverProcess.kill();
    }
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

  async click(id) {
    await (await this.byTestId(id)).click();
  }

  async type(id, text, { clear = true } = {}) {
    const input = await this.byTestId(id);
    if (clear) await input.clear();
    await input.sendKeys(text);
  }

  async texts(selector) {
    const elements = await this.driver.findElements(By.css(selector));
    return Promise.all(elements.map((element) => element.getText()));
  }

  // Waits until `read` returns a value for which `accept` holds, and returns it.
  async eventually(read, accept, message) {
    let last;
    await this.driver.wait(
      async () => {
        last = await read();
        return accept(last);
      },
      waitMs,
      message,
    );
    return last;
  }

  async screenshot(name) {
    mkdirSync(screenshots, { recursive: true });
    writeFileSync(join(screenshots, `${name}.png`), await this.driver.takeScreenshot(), 'base64');
  }
}
