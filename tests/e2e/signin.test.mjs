// Signing in with a password, a wrong password, creating an account and signing out, against the
// stand-in service, in one window.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { eventually, launchApp } from './support/app.mjs';
import { startFakeService } from './support/fake-service.mjs';
import {
  signedInEmail,
  signInError,
  signOut,
  submitCredentials,
  toggleCreateAccount,
  waitForSignInForm,
} from './support/signin.mjs';

const DEMO = { email: 'demo@trelm.test', password: 'trelm-demo' };

let service;
let app;

before(async () => {
  service = await startFakeService({ name: 'signin-service' });
  app = await launchApp({ name: 'signin' });
});

after(async () => {
  await app?.close();
  await service?.stop();
});

test('the program starts signed out, on the sign-in form', async () => {
  await waitForSignInForm(app.driver);
  await app.screenshot('sign-in-form');
});

test('a wrong password shows the service message as text', async () => {
  await submitCredentials(app.driver, { email: DEMO.email, password: 'not-the-password' });
  assert.equal(await signInError(app.driver), 'invalid e-mail or password');
  await app.screenshot('sign-in-error');
});

test('signing in with a password shows the signed-in page', async () => {
  await submitCredentials(app.driver, DEMO);
  assert.equal(await signedInEmail(app.driver), DEMO.email);
  // The organisation comes with its own load, which may land after the account's email.
  await eventually(() => app.driver.executeScript(
    "return document.querySelector('.chat-acct-org')?.textContent"),
  { message: 'the organisation name is not shown' });
  await app.screenshot('signed-in');
});

test('signing out returns to the form and clears the session mark', async () => {
  await signOut(app.driver);
  await waitForSignInForm(app.driver);
  assert.equal(
    await app.driver.executeScript(
      "return document.documentElement.getAttribute('data-trelm-session')"),
    null,
  );
  assert.equal(
    await app.driver.executeScript("return document.querySelector('.chat-acct-email')"),
    null,
  );
});

test('creating an account signs the new member in', async () => {
  const email = `new-${Date.now()}@trelm.test`;
  await toggleCreateAccount(app.driver);
  await submitCredentials(app.driver, { email, password: 'a-long-password-1' });
  assert.equal(await signedInEmail(app.driver), email);
  await signOut(app.driver);
  await waitForSignInForm(app.driver);
});
