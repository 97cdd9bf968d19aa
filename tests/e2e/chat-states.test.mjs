// The chat page's other states in the real window, each as the stand-in is scripted to show it,
// with screenshots at 1180 x 820 and 960 x 640: the open conversation's menu and title field, a
// read-only conversation, the knowledge panel, a failed creation and its retry, blocked billing,
// a list of thousands of conversations that grows as it scrolls, and no models to chat with until
// a provider is connected in the browser and Providers is clicked again (the page staying as it
// is while the models are asked for).

import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, test } from 'node:test';
import { isDeepStrictEqual } from 'node:util';
import { eventually, launchApp, throughout } from './support/app.mjs';
import {
  chooseMenuItem,
  clickWhenThere,
  MenuItem,
  menuItemTexts,
  NARROW,
  openConversationByTitle,
  screenshotBothSizes,
  sidebarTitles,
  waitForChat,
  waitForOpenConversation,
  WIDE,
} from './support/chat.mjs';
import { startFakeService } from './support/fake-service.mjs';
import { submitCredentials, waitForSignInForm } from './support/signin.mjs';
import { createUrlRecorder } from './support/url-recorder.mjs';

const DEMO = { email: 'demo@trelm.test', password: 'trelm-demo' };

const MODELS_ROUTE = '/api/admin/models/list';
const POLICY_ROUTE = '/api/admin/policy/get';

let service;
let browser;
let app;

// A window of its own for each state: a signed-in window stays on the conversation it showed.
before(async () => {
  service = await startFakeService({ name: 'chat-states-service' });
  browser = await createUrlRecorder();
});

beforeEach(async () => {
  app = await launchApp({ name: 'chat-states', env: { BROWSER: browser.command } });
});

afterEach(async () => {
  await app?.close();
  app = undefined;
  await service.control({ op: 'clear' });
  await service.control({ op: 'billing', email: DEMO.email, blocked: false });
});

after(async () => {
  await service?.stop();
  await browser?.remove();
});

async function signIn() {
  await waitForSignInForm(app.driver);
  await submitCredentials(app.driver, DEMO);
  await waitForChat(app.driver);
}

const text = (css) =>
  app.driver.executeScript(`return document.querySelector(${JSON.stringify(css)})?.textContent`);

test('the actions menu, the title field and a read-only conversation', async () => {
  await signIn();
  await openConversationByTitle(app.driver, 'Release notes draft');
  await chooseMenuItem(app.driver, MenuItem.Delete); // armed: the menu asks
  assert.deepEqual(await menuItemTexts(app.driver),
    ['Rename', 'Make private', 'Clear messages', 'Delete this conversation?']);
  await screenshotBothSizes(app, 'menu');
  await clickWhenThere(app.driver, '.chat-topbar-action');
  await chooseMenuItem(app.driver, MenuItem.Rename);
  await eventually(() => app.driver.executeScript("return document.querySelector('.chat-title-input')"));
  await screenshotBothSizes(app, 'rename');

  await openConversationByTitle(app.driver, 'Onboarding checklist');
  assert.equal(await app.driver.executeScript(
    "return document.querySelector('.chat-topbar-action')"), null);
  await clickWhenThere(app.driver, '.chat-knowledge-toggle');
  await eventually(() => text('.chat-knowledge-body'));
  await screenshotBothSizes(app, 'read-only-knowledge');
});

test('a failed creation is shown with a retry that creates the conversation', async () => {
  await service.control({
    op: 'fail', path: '/api/chat/conversations/create', status: 503,
    message: 'no model capacity right now', times: 1,
  });
  await signIn();
  assert.equal(await eventually(() => text('.chat-empty .chat-turn-err')),
    'Failed to load: no model capacity right now');
  await screenshotBothSizes(app, 'create-failed');
  await clickWhenThere(app.driver, '.chat-empty .btn-c');
  assert.equal(await waitForOpenConversation(app.driver), 'New chat');
});

test('blocked billing shows the banner and creates nothing', async () => {
  await service.control({ op: 'billing', email: DEMO.email, blocked: true });
  await signIn();
  await eventually(async () => (await app.driver.executeScript(
    "return document.querySelectorAll('.chat-banner').length")) === 2);
  assert.equal(await text('.chat-banner span'), 'Usage is paused until billing is active.');
  await screenshotBothSizes(app, 'billing-blocked');
  assert.equal(await app.driver.executeScript("return document.querySelector('.chat-main')"), null);
});

test('thousands of conversations: a window of rows that grows as the list scrolls', async () => {
  await service.control({ op: 'conversations', email: DEMO.email, count: 3000 });
  await signIn();
  await waitForOpenConversation(app.driver);
  const first = (await sidebarTitles(app.driver)).length;
  assert.ok(first >= 100 && first < 200, `${first} rows at first`);
  await screenshotBothSizes(app, 'many');
  // Scrolling to the end brings more rows in.
  for (let round = 0; round < 3; round += 1) {
    await app.driver.executeScript(
      "const list = document.querySelector('.chat-list'); list.scrollTop = list.scrollHeight;");
    await eventually(async () => (await sidebarTitles(app.driver)).length > first + round * 100,
      { message: 'scrolling to the end brought no more rows' });
  }
});

test('without models the pane asks for a provider, and Providers brings the chat once one is connected', async () => {
  await service.control({
    op: 'fail', path: MODELS_ROUTE, status: 503, message: 'no provider connected',
  });
  await signIn();
  assert.equal(await eventually(() => text('.chat-empty p')),
    'Connect a provider to start chatting.');
  const newDisabled = () => app.driver.executeScript(
    "return document.querySelector('.chat-new-btn').disabled");
  assert.equal(await newDisabled(), true);
  await screenshotBothSizes(app, 'no-models');

  // Providers while there are still none: the console opens in the browser, the models and the
  // policy are asked for again, and the page stays as it was.
  const asked = async () => [await service.requests(MODELS_ROUTE),
    await service.requests(POLICY_ROUTE)];
  const [models, policy] = await asked();
  const providersUrl = `${service.origin}/console/providers`;
  await clickWhenThere(app.driver, '.chat-banner-link');
  await eventually(async () => (await browser.urls()).includes(providersUrl), {
    message: 'Providers did not reach the system browser',
  });
  await eventually(async () =>
    JSON.stringify(await asked()) === JSON.stringify([models + 1, policy + 1]), {
    message: 'the models and the policy were not asked for again',
  });
  await waitForChat(app.driver);
  assert.equal(await eventually(() => text('.chat-empty p')),
    'Connect a provider to start chatting.');
  assert.equal(await newDisabled(), true);

  // A provider connected in the browser: the next click asks again, and while the models list is
  // held back for a few seconds the page stays as it is, Sign out included, the pane marked busy;
  // then the models bring New and a conversation.
  await service.control({ op: 'clear' });
  await service.hold({ path: MODELS_ROUTE });
  await clickWhenThere(app.driver, '.chat-banner-link');
  await service.waitUntilHeld({ path: MODELS_ROUTE });
  const pageWhileAsking = () => app.driver.executeScript(`
    const signOut = [...document.querySelectorAll('.chat-acct-actions button')]
      .some((b) => b.textContent === 'Sign out');
    return {
      signOut,
      skeleton: !!document.querySelector('.chat-shell-skel'),
      busy: document.querySelector('.chat-empty')?.getAttribute('aria-busy') ?? null,
      language: !!document.querySelector('.chat-lang'),
    };`);
  const kept = { signOut: true, skeleton: false, busy: 'true', language: true };
  let seen;
  const keptNow = async () => {
    seen = await pageWhileAsking();
    return isDeepStrictEqual(seen, kept);
  };
  await throughout(keptNow, 3000).catch(() => assert.deepEqual(seen, kept));
  // The busy mark spins (a bounded animation), so the window is not waited on to come to rest.
  await app.screenshot('providers-checking-1180x820');
  await app.driver.manage().window().setRect(NARROW);
  await eventually(async () => (await app.driver.executeScript('return innerWidth')) === 960);
  await new Promise((resolve) => setTimeout(resolve, 500));
  await app.screenshot('providers-checking-960x640');
  await app.driver.manage().window().setRect(WIDE);
  assert.ok(await keptNow(), `the page changed while the models were asked for: ${JSON.stringify(seen)}`);
  assert.equal(await service.release({ path: MODELS_ROUTE }), 1);
  await waitForOpenConversation(app.driver);
  assert.equal(await newDisabled(), false);
  assert.ok(await text('.chat-mp-trigger-label'), 'no model is chosen');
  assert.equal((await browser.urls()).filter((url) => url === providersUrl).length, 2);
  await screenshotBothSizes(app, 'provider-connected');
});
