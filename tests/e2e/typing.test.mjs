// Typing into a controlled field faster than the program renders loses nothing: every render of
// the test page's field is slowed down, and WebDriver types as fast as it can.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { eventually, launchApp, requiredEnv } from './support/app.mjs';

let app;

before(async () => {
  app = await launchApp({ name: 'typing', binary: requiredEnv('TRELM_E2E_FRAMEWORK_APP') });
});

after(async () => {
  await app?.close();
});

test('200 characters typed into a slowly rendering controlled field all arrive', async () => {
  const { driver } = app;
  const field = await eventually(async () => (await driver.findElements(By.id('slow-field')))[0]);
  const words = ['stream', 'token', 'é', 'answer', 'Ünïcode', 'quick', 'brown', 'fox'];
  let text = '';
  for (let i = 0; text.length < 200; ++i) text += `${words[i % words.length]} `;
  text = text.slice(0, 200);

  await field.click();
  await field.sendKeys(text);
  // The program has seen every keystroke once its state shows the whole text.
  await eventually(async () => (await driver.findElement(By.id('state')).getText()) === text.trim(), {
    timeout: 30_000,
    message: 'the program never saw the whole text',
  });
  assert.equal(await field.getAttribute('value'), text);
  assert.equal(await driver.executeScript('return document.getElementById("slow-field").value'), text);
});
