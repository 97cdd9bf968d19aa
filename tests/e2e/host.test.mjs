// The desktop host against a hostile or failing page: malformed messages, the default context
// menu and downloads, and a web process that dies.

import assert from 'node:assert/strict';
import { copyFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { artifactsDir, eventually, launchApp, settled } from './support/app.mjs';
import { descendants } from './support/processes.mjs';
import { waitForSignInForm } from './support/signin.mjs';
import { createUrlRecorder } from './support/url-recorder.mjs';
import { differingPixels, grabScreen, xdotool } from './support/x11.mjs';

let app;
let browser;

before(async () => {
  browser = await createUrlRecorder();
  app = await launchApp({ name: 'host', env: { BROWSER: browser.command } });
});

after(async () => {
  await app?.close();
  await browser?.remove();
});

async function emailField(driver) {
  const form = await waitForSignInForm(driver);
  return form.findElement(By.css('input[type="email"]'));
}

// The log's lines that contain `part`.
async function logLines(part) {
  return (await app.log()).split('\n').filter((line) => line.includes(part));
}

test('malformed messages from the page leave the program running and answering', async () => {
  const { driver } = app;
  const shapes = [
    '{"t":5}',
    '{"t":"event","id":"3","name":"click"}',
    '{"t":"event","id":null,"name":"click"}',
    '{"t":"event","id":3,"name":5}',
    '{"t":"ch","c":"1","m":1}',
    '{"t":"event","id":3,"name":"input","data":{"value":7}}',
    '{"t":"ack","n":-1}',
    '[]',
    'not json',
  ];
  await emailField(driver);
  const before = (await logLines('malformed message from the page dropped')).length;
  await driver.executeScript(`
    for (const text of arguments[0]) window.webkit.messageHandlers.trelm.postMessage(text);
    window.webkit.messageHandlers.trelm.postMessage({ not: 'text' });
  `, shapes);
  await eventually(async () =>
    (await logLines('malformed message from the page dropped')).length === before + shapes.length);
  assert.equal((await logLines('message from the page that is not text dropped')).length, 1);

  // Still answering: typing reaches the program and its render comes back.
  const field = await emailField(driver);
  await field.clear();
  await field.sendKeys('still@example.org');
  await driver.findElement(By.css('.auth-toggle button')).click();
  await eventually(async () => (await driver.findElements(By.css('input[type="password"]'))).length === 2,
    { message: 'the form did not switch to creating an account' });
  assert.equal(await (await emailField(driver)).getAttribute('value'), 'still@example.org');
  await driver.findElement(By.css('.auth-toggle button')).click();
});

test('a right-click offers no link or download entries; fields keep text editing', async () => {
  const { driver, display } = app;
  await driver.executeScript(`
    const link = document.createElement('a');
    link.id = 'probe-link';
    link.href = 'https://example.org/file.zip';
    link.textContent = 'a link to right-click';
    link.style = 'position:fixed;left:600px;top:700px;z-index:9;font-size:24px';
    document.body.appendChild(link);
  `);
  const field = await (await emailField(driver)).getRect();
  const menus = async () => logLines('context menu');
  // Real clicks of the X server's right button: on the link, then in the e-mail field.
  const rightClick = async (x, y) => {
    const seen = (await menus()).length;
    await xdotool(display, 'mousemove', x, y, 'click', 3);
    await eventually(async () => (await menus()).length === seen + 1, {
      message: 'no context menu was asked for',
    });
    await xdotool(display, 'key', 'Escape');
    return (await menus()).at(-1);
  };
  assert.match(await rightClick(620, 712), /offered=none/);
  const inField = await rightClick(field.x + 20, field.y + field.height / 2);
  assert.match(inField, /offered=cut,copy,paste\b/);
  assert.doesNotMatch(inField, /link|download/);

  // A link that asks to be downloaded writes nothing anywhere.
  await driver.executeScript(`
    const link = document.getElementById('probe-link');
    link.href = 'trelm://app/page.css';
    link.setAttribute('download', 'page.css');
  `);
  await driver.findElement(By.id('probe-link')).click();
  await browser.passMarkerLink(driver);
  await driver.executeScript("document.getElementById('probe-link').remove()");
  const found = [];
  const walk = async (folder) => {
    for (const entry of await readdir(folder, { withFileTypes: true })) {
      if (entry.isDirectory()) await walk(path.join(folder, entry.name));
      else if (entry.name.startsWith('page')) found.push(path.join(folder, entry.name));
    }
  };
  await walk(app.home);
  assert.deepEqual(found, []);
});

// Last: the WebDriver session ends with the web process it drove, so what follows is checked on
// the screen itself and driven through the X server.
test('when the web process dies, the window comes back showing the same state', async () => {
  const { driver, display } = app;
  const field = await emailField(driver);
  await field.clear();
  await field.sendKeys('before-the-crash@example.org');
  await driver.executeScript('document.activeElement.blur()');
  const toggle = await driver.findElement(By.css('.auth-toggle button')).getRect();
  await settled(driver);
  const before = await grabScreen(display, path.join(app.home, 'before.png'));

  const [web] = await descendants(app.driverPid, 'WebKitWebProces');
  assert.ok(web, 'no web process found');
  process.kill(web, 'SIGKILL');
  await eventually(async () => (await logLines('sending the whole tree')).length === 1, {
    message: 'the program did not notice that the page was lost',
  });
  await eventually(async () => (await logLines('the page shows the whole tree again')).length === 1,
    { timeout: 20_000, message: 'the new page did not apply the tree' });

  // The same picture as before: the form with what the member had typed (the page's small "live"
  // animation changes a few dozen pixels).
  const after = path.join(app.home, 'after.png');
  await eventually(async () => (await differingPixels(before, await grabScreen(display, after))) < 500,
    { timeout: 10_000, message: 'the window does not show what it showed before' });

  // And it works: a click on "Create an account" goes to the program, which renders the other
  // form on the left while the right half stays as it was.
  await xdotool(display, 'mousemove', toggle.x + toggle.width / 2, toggle.y + toggle.height / 2,
    'click', 1);
  await eventually(async () => {
    const now = await grabScreen(display, path.join(app.home, 'switched.png'));
    return (await differingPixels(before, now, { region: '470x560+0+150' })) > 2000 &&
      (await differingPixels(before, now, { region: '560x560+600+150' })) < 500;
  }, { message: 'the program did not answer the click' });
  await copyFile(path.join(app.home, 'switched.png'),
    path.join(artifactsDir(), 'host-after-web-process-crash.png'));

  // The session cannot end the program any more: end it here.
  for (const pid of await descendants(app.driverPid, 'trelm-chat')) process.kill(pid, 'SIGTERM');
});
