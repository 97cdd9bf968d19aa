// The sign-in screen fits the window in every mode: nothing scrolls at the largest and the
// smallest window size, an error notice never moves the form, and keyboard focus stands out from
// the page. Screenshots of every mode at both sizes are saved for review.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { eventually, launchApp } from './support/app.mjs';
import { startFakeService } from './support/fake-service.mjs';
import {
  signInError,
  submitCredentials,
  toggleCreateAccount,
  waitForSignInForm,
} from './support/signin.mjs';

const SIZES = [
  { width: 1180, height: 820 },
  { width: 960, height: 640 },
];
const SECOND_FACTOR = { email: 'mfa@trelm.test', password: 'trelm-demo' };

let service;
let app;

before(async () => {
  service = await startFakeService({ name: 'signin-layout-service' });
  app = await launchApp({ name: 'signin-layout' });
  await waitForSignInForm(app.driver);
});

after(async () => {
  await app?.close();
  await service?.stop();
});

async function resize({ width, height }) {
  await app.driver.manage().window().setRect({ width, height });
  await eventually(async () => {
    const inner = await app.driver.executeScript('return [innerWidth, innerHeight]');
    return inner[0] === width && inner[1] === height;
  }, { message: `the window did not become ${width} x ${height}` });
}

// Every element of the page whose content is larger than its box in a direction it may scroll.
function scrollers() {
  return app.driver.executeScript(`
    const found = [];
    for (const element of [document.scrollingElement, ...document.querySelectorAll('#main *')]) {
      const style = getComputedStyle(element);
      const scrolls = (value) => value === 'auto' || value === 'scroll' ||
        (element === document.scrollingElement && value !== 'hidden');
      const over = [];
      if (scrolls(style.overflowY) && element.scrollHeight > element.clientHeight + 1) {
        over.push('y ' + element.scrollHeight + ' > ' + element.clientHeight);
      }
      if (scrolls(style.overflowX) && element.scrollWidth > element.clientWidth + 1) {
        over.push('x ' + element.scrollWidth + ' > ' + element.clientWidth);
      }
      if (over.length) found.push((element.className || element.tagName) + ': ' + over.join(', '));
    }
    return found;`);
}

function formTop() {
  return app.driver.executeScript(
    "return document.querySelector('form.auth-form').getBoundingClientRect().top");
}

function clearError() {
  // Switching the mode twice removes the notice and keeps the fields.
  return toggleCreateAccount(app.driver).then(() => toggleCreateAccount(app.driver));
}

async function checkMode(mode, size) {
  await resize(size);
  const shot = await app.screenshot(`${mode}-${size.width}x${size.height}`);
  assert.deepEqual(await scrollers(), [], `${mode} at ${size.width} x ${size.height} (${shot})`);
}

async function createMode(on) {
  // Create mode asks for a new password.
  const create = await app.driver.executeScript(
    "return document.querySelector('form.auth-form [autocomplete=\"new-password\"]') !== null");
  if (create !== on) {
    await toggleCreateAccount(app.driver);
  }
}

test('no mode of the form scrolls at 1180 x 820 or at 960 x 640', async () => {
  for (const size of SIZES) {
    await createMode(false);
    await checkMode('sign-in', size);

    await submitCredentials(app.driver, { email: 'demo@trelm.test', password: 'not-it' });
    await signInError(app.driver);
    await checkMode('sign-in-error', size);

    await submitCredentials(app.driver, SECOND_FACTOR);
    assert.match(await signInError(app.driver), /two-factor/);
    await checkMode('second-factor', size);

    await createMode(true);
    await checkMode('create', size);

    // A long service message in create mode: the largest the form gets.
    await submitCredentials(app.driver, {
      email: 'demo@trelm.test', password: 'a-long-password-1', confirm: 'a-long-password-2' });
    await signInError(app.driver);
    await checkMode('create-error', size);
    await submitCredentials(app.driver, { email: 'demo@trelm.test', password: 'a-long-password-1' });
    await eventually(async () => /exists|registered|already/i.test(await signInError(app.driver)));
    await checkMode('create-service-error', size);
    await clearError();
  }
});

test('an error notice does not move the form', async () => {
  for (const size of SIZES) {
    await resize(size);
    for (const create of [false, true]) {
      await createMode(create);
      await clearError();
      const before = await formTop();
      await submitCredentials(app.driver, create
        ? { email: 'demo@trelm.test', password: 'a-long-password-1', confirm: 'different-one-2' }
        : SECOND_FACTOR);
      await signInError(app.driver);
      assert.equal(await formTop(), before,
        `${create ? 'create' : 'sign-in'} mode at ${size.width} x ${size.height}`);
    }
  }
  await createMode(false);
  await clearError();
});

test('the longest notice, a service that cannot be reached, fits in create mode', async () => {
  await service.stop();
  try {
    for (const size of SIZES) {
      await resize(size);
      await createMode(true);
      await clearError();
      await submitCredentials(app.driver, {
        email: 'someone@trelm.test', password: 'a-long-password-1' });
      assert.match(await signInError(app.driver), /connect/i);
      await checkMode('create-unreachable', size);
    }
  } finally {
    service = await startFakeService({ name: 'signin-layout-service' });
  }
  await createMode(false);
  await clearError();
});

// Relative luminance and contrast ratio as WCAG defines them.
function luminance([r, g, b]) {
  const channel = (value) => {
    const c = value / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

function contrast(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

test('keyboard focus rings stand out from the page by at least 3:1', async () => {
  await resize(SIZES[0]);
  const page = [7, 17, 13]; // --c-bg
  const form = await waitForSignInForm(app.driver);
  const email = await form.findElement(By.css('input[type="email"]'));
  await email.click();
  // Tab through the screen's controls; each focused one shows a ring.
  const seen = [];
  for (let step = 0; step < 8; step += 1) {
    const ring = await app.driver.executeScript(`
      const element = document.activeElement;
      const style = getComputedStyle(element);
      return { what: element.tagName + '.' + element.className + ' ' + element.textContent,
               shadow: style.boxShadow, outline: style.outlineStyle + ' ' + style.outlineColor };`);
    seen.push(ring.what);
    if (ring.what.startsWith('BUTTON') && seen.filter((w) => w.startsWith('BUTTON')).length === 1) {
      await app.screenshot('focus-ring');
    }
    const colours = [...`${ring.shadow} ${ring.outline}`.matchAll(
      /rgba?\((\d+), (\d+), (\d+)(?:, ([\d.]+))?\)/g)]
      .map((m) => {
        const alpha = m[4] === undefined ? 1 : Number(m[4]);
        // Over the page colour, as it is seen.
        return [1, 2, 3].map((i) => Math.round(Number(m[i]) * alpha + page[i - 1] * (1 - alpha)));
      });
    const best = Math.max(0, ...colours.map((c) => contrast(c, page)));
    assert.ok(best >= 3, `focus on ${ring.what}: best contrast ${best.toFixed(2)} (${ring.shadow})`);
    await app.driver.actions().sendKeys('\uE004').perform(); // Tab
  }
  assert.ok(seen.some((what) => what.startsWith('BUTTON')), seen.join(' | '));
});
