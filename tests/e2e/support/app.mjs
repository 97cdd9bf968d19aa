// Launching the real trelm-chat program for a test: each launch gets its own WebKitWebDriver,
// which starts the program with the environment given here, and its own empty home folders, so
// no test sees another's web view profile or runner files.
//
//   const app = await launchApp({ env: { BROWSER: '/path/to/recorder' } });
//   await app.driver.findElement(By.css('#main button')).click();
//   await app.screenshot('after-click');
//   await app.close();

import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createWriteStream } from 'node:fs';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Builder, By } from 'selenium-webdriver';

const DRIVER_START_MS = 20_000;
let launches = 0;

export function requiredEnv(name) {
  const value = process.env[name];
  if (!value) {
    throw new Error(`${name} is not set: run the e2e tests through ctest (label "e2e")`);
  }
  return value;
}

// Where screenshots and logs of this run go (the build folder's artifacts/e2e).
export function artifactsDir() {
  return requiredEnv('TRELM_E2E_ARTIFACTS');
}

async function displayName() {
  const file = process.env.TRELM_E2E_DISPLAY_FILE;
  if (file) {
    return (await readFile(file, 'utf8')).trim();
  }
  return requiredEnv('DISPLAY');
}

async function freePort() {
  const server = createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

async function waitForDriver(url, child) {
  const deadline = Date.now() + DRIVER_START_MS;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) {
      throw new Error(`WebKitWebDriver ended with status ${child.exitCode}`);
    }
    try {
      const answer = await fetch(`${url}/status`);
      if (answer.ok && (await answer.json()).value?.ready) {
        return;
      }
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error('WebKitWebDriver did not start listening');
}

function safeName(text) {
  return text.replace(/[^A-Za-z0-9._-]+/g, '-');
}

// Starts the program under WebKitWebDriver. `env` adds to or replaces variables of the program's
// environment (XDG_CONFIG_HOME, BROWSER, ...); `name` labels its log file in the artifacts;
// `binary` is another program built on the same host (by default the program itself).
export async function launchApp({
  env = {},
  name = path.basename(process.argv[1] ?? 'e2e'),
  binary = requiredEnv('TRELM_E2E_APP'),
} = {}) {
  const label = `${safeName(name)}-${++launches}`;
  const artifacts = artifactsDir();
  await mkdir(artifacts, { recursive: true });
  const home = await mkdtemp(path.join(os.tmpdir(), 'trelm-e2e-'));
  const display = await displayName();
  const environment = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    NO_AT_BRIDGE: '1',
    NO_COLOR: '1',
    ...env,
  };

  const logPath = path.join(artifacts, `${label}.log`);
  const log = createWriteStream(logPath);
  await once(log, 'open');
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const driverProcess = spawn(requiredEnv('TRELM_E2E_WEBKIT_DRIVER'), [`--port=${port}`], {
    env: environment,
    stdio: ['ignore', log, log],
  });

  const stopDriver = async () => {
    if (driverProcess.exitCode === null && driverProcess.signalCode === null) {
      driverProcess.kill('SIGTERM');
      await Promise.race([once(driverProcess, 'exit'), sleep(5_000)]);
    }
    log.end();
    // The program may still be writing its caches while it exits.
    await rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  };

  let driver;
  try {
    await waitForDriver(url, driverProcess);
    driver = await new Builder()
      .usingServer(url)
      .withCapabilities({
        // WebKitWebDriver checks this against the name the program gives its automation session.
        browserName: 'trelm-chat',
        'webkitgtk:browserOptions': { binary, args: [] },
      })
      .build();
  } catch (error) {
    await stopDriver();
    throw new Error(`${error.message} (log: ${logPath})`, { cause: error });
  }

  return {
    driver,
    display,
    home,
    logPath,
    // WebKitWebDriver's process: the program and its web processes run below it.
    driverPid: driverProcess.pid,
    // The program's log so far (its standard output and error, with the driver's).
    async log() {
      return readFile(logPath, 'utf8');
    },
    // Saves a PNG of the page into the artifacts folder and returns its path.
    async screenshot(shotName) {
      // Let the page paint what the last commands changed before the window is captured. The
      // web view paints without compositing, and then its snapshot waits for the page's next
      // paint: a still page would keep it waiting, so one nearly transparent pixel outside the
      // body changes for a moment.
      await driver
        .executeAsyncScript(`
          const done = arguments[arguments.length - 1];
          const dot = document.createElement('div');
          dot.style = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;' +
            'background:rgba(0,0,0,0.01)';
          document.documentElement.appendChild(dot);
          let n = 0;
          const blink = setInterval(() => {
            dot.style.opacity = ++n % 2 ? '0' : '1';
            if (n > 40) { clearInterval(blink); dot.remove(); }
          }, 25);
          requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)));
        `)
        .catch(() => {});
      const file = path.join(artifacts, `${label}-${safeName(shotName)}.png`);
      await writeFile(file, await driver.takeScreenshot(), 'base64');
      return file;
    },
    // Ends the session. Its end closes the program's window, which WebKitWebDriver may report as
    // an error of its own: that is expected and ignored.
    async close() {
      try {
        await driver.quit();
      } catch {
        // the window went away with the session
      }
      await stopDriver();
    },
  };
}

// The first element that matches `css`, or undefined when there is none yet.
export async function first(driver, css) {
  return (await driver.findElements(By.css(css)))[0];
}

// Waits until `condition` (an async function) gives a truthy value, and returns it.
export async function eventually(condition, { timeout = 10_000, interval = 100, message } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await condition();
      if (last) {
        return last;
      }
    } catch (error) {
      last = error;
    }
    await sleep(interval);
  }
  throw new Error(message ?? `condition not met in ${timeout} ms (last: ${last})`);
}

// Checks `condition` (an async function) again and again for `span` milliseconds and throws as
// soon as it does not hold: for what must go on holding while a time of the program's own runs
// out, such as a message that keeps waiting past the program's delivery wait.
export async function throughout(condition, span, { interval = 200, message } = {}) {
  const end = Date.now() + span;
  for (;;) {
    const value = await condition();
    if (!value) {
      throw new Error(message ?? `condition stopped holding within ${span} ms`);
    }
    if (Date.now() >= end) {
      return value;
    }
    await sleep(interval);
  }
}

// Resolves once the page shows what the last commands changed: no transition and no animation
// that ends is running (the page's endless ones go on by design), and a frame was drawn since.
export async function settled(driver, { timeout = 10_000 } = {}) {
  await eventually(() => driver.executeScript(
    "return document.getAnimations().every((a) => a.playState !== 'running' || " +
      'a.effect?.getComputedTiming().iterations === Infinity)'), {
    timeout,
    interval: 50,
    message: 'the page did not come to rest',
  });
  await driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1];' +
      'requestAnimationFrame(() => requestAnimationFrame(() => done()));');
}
