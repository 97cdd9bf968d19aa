// Browser sign-in: the app opens the service's sign-in page in the system browser, played here by
// a script that fetches the URL it is given; the stand-in's page signs the demo member in and
// hands the session to the app's loopback listener.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { eventually, launchApp } from './support/app.mjs';
import { startFakeService } from './support/fake-service.mjs';
import {
  createBrowserPlayer,
  signedInEmail,
  signInError,
  signOut,
  startBrowserSignIn,
  waitForSignInForm,
} from './support/signin.mjs';

let service;
let browser;
let app;

before(async () => {
  service = await startFakeService({ name: 'browser-signin-service' });
  browser = await createBrowserPlayer();
  app = await launchApp({ name: 'browser-signin', env: { BROWSER: browser.command } });
});

after(async () => {
  await app?.close();
  await service?.stop();
  await browser?.remove();
});

test('browser sign-in completes in the app', async () => {
  await startBrowserSignIn(app.driver);
  assert.equal(await signedInEmail(app.driver, { timeout: 30_000 }), 'demo@trelm.test');

  const [url] = await eventually(async () => {
    const urls = await browser.urls();
    return urls.length > 0 ? urls : null;
  });
  const opened = new URL(url);
  assert.equal(opened.origin, service.origin);
  assert.equal(opened.pathname, '/console/desktop-auth');
  assert.match(opened.searchParams.get('port') ?? '', /^[1-9][0-9]*$/);
  assert.ok(opened.searchParams.get('state'), 'the URL carries a state');
});

test('after signing out, a second browser sign-in uses a new state', async () => {
  await signOut(app.driver);
  await waitForSignInForm(app.driver);
  await startBrowserSignIn(app.driver);
  assert.equal(await signedInEmail(app.driver, { timeout: 30_000 }), 'demo@trelm.test');
  const urls = await browser.urls();
  assert.equal(urls.length, 2);
  const states = urls.map((u) => new URL(u).searchParams.get('state'));
  assert.notEqual(states[0], states[1]);
});

test('a system browser that cannot be started is reported at once', async () => {
  // xdg-open tries $BROWSER, then every browser it knows; none starts here.
  const failing = await launchApp({ name: 'browser-signin-failing', env: { BROWSER: 'false' } });
  try {
    const started = Date.now();
    await startBrowserSignIn(failing.driver);
    assert.match(await signInError(failing.driver, { timeout: 15_000 }),
      /^could not open the system browser: xdg-open ended with status \d+$/);
    assert.ok(Date.now() - started < 15_000);
    const disabled = await failing.driver.executeScript(
      "return [...document.querySelectorAll('button.auth-submit')].map((b) => b.disabled)");
    assert.deepEqual(disabled, [false, false]);
    await failing.screenshot('browser-failed');
  } finally {
    await failing.close();
  }
});
