// The program starts, shows the app page in its window and keeps the page's policies.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { promisify } from 'node:util';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { eventually, launchApp } from './support/app.mjs';
import { createUrlRecorder } from './support/url-recorder.mjs';

let app;
let browser;

before(async () => {
  browser = await createUrlRecorder();
  app = await launchApp({ name: 'smoke', env: { BROWSER: browser.command } });
});

after(async () => {
  await app?.close();
  await browser?.remove();
});

test('the app page has the mount element and the document title', async () => {
  const { driver } = app;
  await eventually(async () => (await driver.findElements(By.id('main'))).length === 1);
  assert.equal(await driver.getTitle(), 'Trelm Chat');
  assert.equal(await driver.getCurrentUrl(), 'trelm://app/index.html');
  // The page's own sheet comes through the app scheme with its content type intact.
  const background = await driver.executeScript(
    'return getComputedStyle(document.documentElement).backgroundColor');
  assert.equal(background, 'rgb(7, 17, 13)');
});

test('the window opens at 1180 x 820 and does not shrink below 960 x 640', async () => {
  const { driver } = app;
  const window = driver.manage().window();
  const opened = await window.getRect();
  assert.deepEqual([opened.width, opened.height], [1180, 820]);
  const inner = await driver.executeScript('return [window.innerWidth, window.innerHeight]');
  assert.deepEqual(inner, [1180, 820]);

  await window.setRect({ width: 700, height: 500 });
  const shrunk = await eventually(async () => {
    const rect = await window.getRect();
    return rect.width !== 1180 ? rect : null;
  }, { timeout: 3000 }).catch(() => window.getRect());
  assert.deepEqual([shrunk.width, shrunk.height], [960, 640]);

  await window.setRect({ width: 1180, height: 820 });
});

test('the window carries the drawn 64 x 64 icon', async () => {
  const { stdout } = await promisify(execFile)('xprop', [
    '-display', app.display, '-name', 'Trelm Chat', '-notype', '-f', '_NET_WM_ICON', '32c',
    '_NET_WM_ICON',
  ]);
  const values = stdout.slice(stdout.indexOf('=') + 1).split(',').map((v) => Number(v.trim()));
  assert.deepEqual(values.slice(0, 2), [64, 64]);
  const counts = new Map();
  for (const argb of values.slice(2, 2 + 64 * 64)) counts.set(argb, (counts.get(argb) ?? 0) + 1);
  assert.deepEqual(Object.fromEntries(counts), {
    0: 184,
    [0xff45e0a6]: 3692,
    [0xff06231a]: 220,
  });
});

test('the page runs no inline script it does not trust', async () => {
  const { driver } = app;
  // An inline script the page may run runs as it is inserted; one its policy refuses is reported
  // by a "securitypolicyviolation" event instead.
  const outcome = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const refused = (event) => {
      if (!event.effectiveDirective.startsWith('script-src')) return;
      document.removeEventListener('securitypolicyviolation', refused);
      done({ ran: window.untrustedRan === true, refused: true });
    };
    document.addEventListener('securitypolicyviolation', refused);
    const script = document.createElement('script');
    script.textContent = 'window.untrustedRan = true';
    document.head.appendChild(script);
    if (window.untrustedRan === true) done({ ran: true, refused: false });
    const image = document.createElement('img');
    image.src = 'https://example.invalid/pixel.png';
  `);
  assert.deepEqual(outcome, { ran: false, refused: true });
});

test('links to the web open in the system browser; the page itself never navigates', async () => {
  const { driver } = app;
  const links = [
    { href: 'https://example.org/docs?q=a%20b', target: '_blank', opens: true },
    { href: 'mailto:team@example.org', target: '', opens: true },
    { href: 'file:///etc/passwd', target: '', opens: false },
    { href: 'trelm://app/other.html', target: '', opens: false },
  ];
  const expected = [];
  for (const { href, target, opens } of links) {
    await driver.executeScript(`
      const [href, target] = arguments;
      const link = document.createElement('a');
      link.id = 'probe-link';
      link.href = href;
      if (target) link.target = target;
      link.textContent = 'probe';
      link.style = 'position:fixed;left:8px;top:8px;z-index:9';
      document.body.appendChild(link);
    `, href, target);
    await driver.findElement(By.id('probe-link')).click();
    if (opens) {
      expected.push(href);
      await eventually(async () => (await browser.urls()).length === expected.length);
    }
    await driver.executeScript("document.getElementById('probe-link').remove()");
  }
  // Scripts cannot open windows, navigate the page or reload it (which would lose the UI).
  await driver.executeScript('window.pageMarker = 1');
  await driver.executeScript("window.open('https://example.org/popup')");
  await driver.executeScript("location.href = 'https://example.org/away'");
  await driver.executeScript('location.reload()');
  expected.push(await browser.passMarkerLink(driver));
  assert.equal(await driver.executeScript('return window.pageMarker'), 1);

  assert.deepEqual(await browser.urls(), expected);
  assert.equal(await driver.getCurrentUrl(), 'trelm://app/index.html');
  assert.equal((await driver.getAllWindowHandles()).length, 1);
  assert.equal((await driver.findElements(By.id('main'))).length, 1);
});

// The UI's inline scripts of the document head, which the page trusts by hashes made at build time
// from these files.
const PAGE_SCRIPTS = new URL('../../packages/ui/assets/scripts/', import.meta.url);
const pageScript = (name) => readFileSync(new URL(name, PAGE_SCRIPTS), 'utf8');
const SESSION_RESTORE_SCRIPT = pageScript('session_restore.js');

test('the page trusts each of the UI\'s inline scripts, and an altered one not', async () => {
  const names = readdirSync(PAGE_SCRIPTS).filter((name) => name.endsWith('.js')).sort();
  assert.ok(names.includes('session_restore.js'), names.join(', '));
  const texts = names.map(pageScript);
  const refused = await app.driver.executeAsyncScript(`
    const [texts, done] = arguments;
    // Violations are reported in the order they happen: the image refused after the scripts closes
    // the count.
    let refusedScripts = 0;
    const note = (event) => {
      if (event.effectiveDirective.startsWith('script-src')) {
        refusedScripts += 1;
      } else if (event.effectiveDirective.startsWith('img-src')) {
        document.removeEventListener('securitypolicyviolation', note);
        done(refusedScripts);
      }
    };
    document.addEventListener('securitypolicyviolation', note);
    for (const text of texts) {
      const script = document.createElement('script');
      script.textContent = text;
      document.head.appendChild(script);
      script.remove();
    }
    const image = document.createElement('img');
    image.src = 'https://example.invalid/after-the-scripts.png';
  `, [...texts, texts[0] + ' ']);
  assert.equal(refused, 1); // the altered copy only
});

test('the trusted session-restore script marks the root element only for a non-empty flag', async () => {
  const cases = [
    { flag: null, mark: null },
    { flag: '', mark: null },
    { flag: 'present', mark: '1' },
  ];
  for (const { flag, mark } of cases) {
    const found = await app.driver.executeScript(`
      const [text, flag] = arguments;
      const root = document.documentElement;
      root.removeAttribute('data-trelm-session');
      if (flag === null) localStorage.removeItem('trelm_session');
      else localStorage.setItem('trelm_session', flag);
      const script = document.createElement('script');
      script.textContent = text;
      document.head.appendChild(script);
      script.remove();
      return root.getAttribute('data-trelm-session');
    `, SESSION_RESTORE_SCRIPT, flag);
    assert.equal(found, mark, `flag ${JSON.stringify(flag)}`);
  }
  await app.driver.executeScript(
    "localStorage.removeItem('trelm_session'); " +
    "document.documentElement.removeAttribute('data-trelm-session')");
});

test('the web view keeps its profile in the data home under the program name', async () => {
  await eventually(async () => existsSync(path.join(app.home, 'data', 'trelm-chat')), {
    message: 'no profile folder under XDG_DATA_HOME',
  });
});

test('a screenshot of the window is saved', async () => {
  const file = await app.screenshot('window');
  assert.match(file, /\.png$/);
});
