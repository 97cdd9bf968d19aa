// Steps of the sign-in screens and of leaving the chat page, and direct calls to the stand-in's
// server functions for checks the window cannot show. The chat page's own steps are in chat.mjs.
//
//   await waitForSignInForm(app.driver);
//   await submitCredentials(app.driver, { email, password });
//   assert.equal(await signedInEmail(app.driver), email);

import { By } from 'selenium-webdriver';
import { eventually, first } from './app.mjs';
import { createUrlRecorder } from './url-recorder.mjs';

const FORM = 'form.auth-form';

// Waits for the sign-in form (the password sign-in step) and returns it.
export async function waitForSignInForm(driver, { timeout = 15_000 } = {}) {
  return eventually(() => first(driver, FORM), {
    timeout,
    message: 'the sign-in form did not appear',
  });
}

async function typeInto(input, text) {
  await input.clear();
  await input.sendKeys(text);
}

// Fills the form's e-mail and password (and the confirmation, when the form shows one) and
// submits it with its primary button.
export async function submitCredentials(driver, { email, password, confirm = password }) {
  const form = await waitForSignInForm(driver);
  await typeInto(await form.findElement(By.css('input[type="email"]')), email);
  const secrets = await form.findElements(By.css('input[type="password"]'));
  await typeInto(secrets[0], password);
  if (secrets.length > 1) {
    await typeInto(secrets[1], confirm);
  }
  await form.findElement(By.css('button[type="submit"]')).click();
}

// Switches the form between signing in and creating an account.
export async function toggleCreateAccount(driver) {
  await waitForSignInForm(driver);
  await driver.findElement(By.css('.auth-toggle button')).click();
}

// The browser sign-in button below the form.
export async function startBrowserSignIn(driver) {
  await waitForSignInForm(driver);
  await driver.findElement(By.css('button.auth-submit:not([type="submit"])')).click();
}

// The error notice of the sign-in screen, once one shows.
export async function signInError(driver, { timeout = 10_000 } = {}) {
  const notice = await eventually(() => first(driver, '.auth-error'), {
    timeout,
    message: 'no error notice appeared',
  });
  return notice.getText();
}

// The chat page's account e-mail (its account area), once the account has loaded.
export async function signedInEmail(driver, { timeout = 15_000 } = {}) {
  return eventually(
    async () => {
      // Its text content: WebDriver's visible text of a line that may be cut off with an ellipsis
      // comes back empty.
      const email = await driver.executeScript(
        "return document.querySelector('.chat-acct-email')?.textContent");
      return email || null;
    },
    { timeout, message: 'the chat page did not show the account' },
  );
}

// Clicks the account area's Sign out button (found by its place, so any language will do) until
// the sign-in form is back: the chat page is built anew when it opens a conversation, and a click
// on a button that has just gone does nothing.
export async function signOut(driver) {
  await eventually(async () => {
    const button = await first(driver, '.chat-acct-actions button');
    if (button) {
      await button.click().catch(() => {});
    }
    return first(driver, FORM);
  }, { timeout: 15_000, interval: 400, message: 'signing out did not bring the sign-in form back' });
}

// POSTs a server function of the stand-in and gives its JSON answer (throws on a failed call).
export async function callService(origin, route, body) {
  const answer = await fetch(`${origin}/api/${route}`, {
    method: 'POST',
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await answer.text();
  if (!answer.ok) {
    throw new Error(`${route} answered ${answer.status}: ${text}`);
  }
  return JSON.parse(text);
}

// A session of the stand-in for the given member, opened beside the app's.
export async function serviceSession(origin, email, password) {
  const outcome = await callService(origin, 'console/login', { email, password });
  if (!outcome.Token) {
    throw new Error(`no session for ${email}: ${JSON.stringify(outcome)}`);
  }
  return outcome.Token;
}

// A stand-in for the system browser that plays the member's part: it records each URL it is
// given and fetches it, as a browser opening the page would. Hand `command` to the app as BROWSER.
export function createBrowserPlayer() {
  return createUrlRecorder({ fetch: true });
}
