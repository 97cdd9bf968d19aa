// The chat page in the real window against the stand-in, as a member uses it: signing in opens a
// new conversation with the default model; rename, make private, clear and delete it; search the
// list; switch to Polski and back; register a runner and copy its token to the clipboard; sign
// out. Screenshots of each screen at 1180 x 820 and 960 x 640.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { eventually, launchApp } from './support/app.mjs';
import {
  activeRowTitle,
  clearMessages,
  copyRunnerToken,
  createRunner,
  deleteConversation,
  finishRunnerToken,
  makePrivate,
  readClipboard,
  renameConversation,
  runnerStatus,
  screenshotBothSizes,
  searchConversations,
  sidebarGroups,
  sidebarHeading,
  sidebarTitles,
  switchLanguage,
  topBarTitle,
  waitForOpenConversation,
  waitForSidebar,
} from './support/chat.mjs';
import { startFakeService } from './support/fake-service.mjs';
import {
  callService,
  serviceSession,
  signOut,
  submitCredentials,
  waitForSignInForm,
} from './support/signin.mjs';

const DEMO = { email: 'demo@trelm.test', password: 'trelm-demo' };

let service;
let app;
let token;

before(async () => {
  service = await startFakeService({ name: 'chat-service' });
  app = await launchApp({ name: 'chat' });
  token = await serviceSession(service.origin, DEMO.email, DEMO.password);
});

after(async () => {
  await app?.close();
  await service?.stop();
});

const conversations = () => callService(service.origin, 'chat/conversations/list', { token });

test('signing in opens a new conversation with the default model', async () => {
  const before = await conversations();
  await submitCredentials(app.driver, DEMO);
  assert.equal(await waitForOpenConversation(app.driver), 'New chat');
  assert.equal(await activeRowTitle(app.driver), 'New chat');
  assert.deepEqual(await sidebarGroups(app.driver), ['Today', 'Yesterday', 'Older']);

  const now = await conversations();
  assert.equal(now.length, before.length + 1);
  const created = now.find((c) => !before.some((b) => b.id === c.id));
  assert.equal(created.model, 'mistral/mistral-small-latest');
  assert.equal(created.title, '');
  await screenshotBothSizes(app, 'conversation', { drawer: true });
});

test('rename, make private, clear and delete the open conversation', async () => {
  assert.equal(await renameConversation(app.driver, 'Trip notes'), 'Trip notes');
  assert.equal(await activeRowTitle(app.driver), 'Trip notes');
  const renamed = await eventually(async () =>
    (await conversations()).find((c) => c.title === 'Trip notes'));
  assert.equal(renamed.visibility, 'org');

  await makePrivate(app.driver);
  await eventually(async () =>
    (await conversations()).find((c) => c.id === renamed.id)?.visibility === 'private',
  { message: 'the conversation did not become private' });

  assert.deepEqual(await clearMessages(app.driver),
    { text: 'Message content cleared.', ok: true });
  await screenshotBothSizes(app, 'cleared');

  await deleteConversation(app.driver);
  // The page without it opens a new conversation of its own.
  await waitForOpenConversation(app.driver);
  await waitForSidebar(app.driver, (titles) => !titles.includes('Trip notes'));
  assert.equal((await conversations()).find((c) => c.id === renamed.id), undefined);
});

test('search the list by title and by model', async () => {
  await searchConversations(app.driver, 'QUARTERLY');
  await waitForSidebar(app.driver, ['Quarterly figures']);
  await searchConversations(app.driver, 'large-latest');
  await waitForSidebar(app.driver, ['Quarterly figures']);
  await searchConversations(app.driver, 'no such thing');
  await waitForSidebar(app.driver, []);
  assert.equal(
    await app.driver.executeScript("return document.querySelector('.chat-list-empty')?.textContent"),
    'No conversations yet.');
  await screenshotBothSizes(app, 'search-empty');
  await searchConversations(app.driver, '');
  await waitForSidebar(app.driver, (titles) => titles.includes('Quarterly figures') &&
    titles.includes('Summarise the employee handbook'));
});

test('switch the language to Polski and back', async () => {
  await switchLanguage(app.driver, 'Polski');
  assert.equal(await sidebarHeading(app.driver), 'Rozmowy');
  assert.deepEqual(await sidebarGroups(app.driver), ['Dzisiaj', 'Wczoraj', 'Starsze']);
  await screenshotBothSizes(app, 'polski');
  await switchLanguage(app.driver, 'English');
  assert.equal(await sidebarHeading(app.driver), 'Conversations');
});

test('register a runner and copy its token to the clipboard', async () => {
  const installToken = await createRunner(app.driver, 'e2e box');
  assert.match(installToken, /^rit_[0-9a-f]{32}$/);
  const runners = await callService(service.origin, 'chat/runners/list', { token });
  assert.ok(runners.some((r) => r.name === 'e2e box'));
  assert.ok(['Online', 'Offline'].includes(await runnerStatus(app.driver)));

  assert.equal(await copyRunnerToken(app.driver), 'Copied');
  assert.equal(await readClipboard(app.display), installToken);
  await screenshotBothSizes(app, 'runner-token');
  await finishRunnerToken(app.driver);
});

test('signing out returns to the sign-in form', async () => {
  assert.ok(await topBarTitle(app.driver));
  await signOut(app.driver);
  await waitForSignInForm(app.driver);
  assert.equal(await app.driver.executeScript("return document.querySelector('.chat-shell')"),
    null);
});
