// The whole chat in the real window against the stand-in, as a member uses it: signing in opens a
// new conversation with the default model; a message's answer streams in as Markdown; a tool call,
// then an approval whose tool this machine's own runner runs for real on a workspace folder; the
// service's title renames the conversation; rename, make private, clear and delete it; search the
// list; switch to Polski and back; a cut connection shows "connection lost" and the next message
// goes through once the app has reconnected; register a runner and copy its token; sign out.
// Screenshots of each screen at 1180 x 820 and 960 x 640.

import assert from 'node:assert/strict';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { eventually, launchApp } from './support/app.mjs';
import {
  activeRowTitle,
  approvalCardTool,
  clearMessages,
  copyRunnerToken,
  createRunner,
  decideApproval,
  deleteConversation,
  finishRunnerToken,
  lastAnswer,
  makePrivate,
  readClipboard,
  renameConversation,
  runnerStatus,
  screenshotBothSizes,
  scrollTranscript,
  searchConversations,
  sendMessage,
  sidebarGroups,
  sidebarHeading,
  submitMessage,
  switchLanguage,
  topBarTitle,
  waitForOpenConversation,
  waitForReplyEnd,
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
const DEFAULT_MODEL = 'mistral/mistral-small-latest';

let service;
let app;
let token;
let workspace;
let conversationId;

before(async () => {
  service = await startFakeService({ name: 'chat-service' });
  // The folder this machine's runner may work in, with a few entries its listing must show.
  workspace = await mkdtemp(path.join(os.tmpdir(), 'trelm-workspace-'));
  await writeFile(path.join(workspace, 'field-notes.md'), '# Field notes\n');
  await writeFile(path.join(workspace, 'budget-2027.csv'), 'item,amount\n');
  await mkdir(path.join(workspace, 'drafts'));
  app = await launchApp({ name: 'chat', env: { TRELM_CHAT_WORKSPACES: workspace } });
  token = await serviceSession(service.origin, DEMO.email, DEMO.password);
});

after(async () => {
  await app?.close();
  await service?.stop();
  if (workspace) {
    await rm(workspace, { recursive: true, force: true });
  }
});

const conversations = () => callService(service.origin, 'chat/conversations/list', { token });

const text = (css) =>
  app.driver.executeScript(`return document.querySelector(${JSON.stringify(css)})?.textContent`);

// The answer's text content below `css` in the last answer.
async function inLastAnswer(css) {
  const turn = await lastAnswer(app.driver);
  return Promise.all((await turn.findElements(By.css(css))).map((e) => e.getText()));
}

test('signing in opens a new conversation with the default model', async () => {
  const before = await conversations();
  await submitCredentials(app.driver, DEMO);
  assert.equal(await waitForOpenConversation(app.driver), 'New chat');
  assert.equal(await activeRowTitle(app.driver), 'New chat');
  assert.deepEqual(await sidebarGroups(app.driver), ['Today', 'Yesterday', 'Older']);
  assert.equal(await text('.chat-mp-trigger-label'), DEFAULT_MODEL);

  const now = await conversations();
  assert.equal(now.length, before.length + 1);
  const created = now.find((c) => !before.some((b) => b.id === c.id));
  assert.equal(created.model, DEFAULT_MODEL);
  assert.equal(created.title, '');
  conversationId = created.id;
  await screenshotBothSizes(app, 'conversation', { drawer: true });
});

test('a message is answered in streamed Markdown, and the title names the conversation', async () => {
  // The answer's end is held until the streaming state has been pictured.
  await service.hold({ event: 'done' });
  await submitMessage(app.driver, 'What should the launch plan cover?');
  // While it streams: the caret after the answer's finished blocks.
  await eventually(async () => (await app.driver.findElements(By.css('.chat-caret'))).length > 0 &&
    (await app.driver.findElements(By.css('.chat-msg.md .md-block'))).length > 2,
  { message: 'no answer streaming in' });
  await screenshotBothSizes(app, 'streaming', { prepare: () => scrollTranscript(app.driver) });
  await service.waitUntilHeld({ event: 'done' });
  assert.equal(await service.release({ event: 'done' }), 1);
  await waitForReplyEnd(app.driver);

  assert.deepEqual(await inLastAnswer('.chat-caret'), []);
  assert.deepEqual(await inLastAnswer('.chat-msg.md h2'), ['A short plan']);
  assert.equal((await inLastAnswer('.chat-msg.md table th')).length, 2);
  assert.match((await inLastAnswer('.chat-msg.md pre code'))[0], /def answer\(question\):/);
  const [sent] = await service.chatFrames();
  assert.equal(sent, JSON.stringify({
    type: 'user_message',
    content: 'What should the launch plan cover?',
    model: DEFAULT_MODEL,
    mode: 'agent',
  }));

  // The service titles the conversation after its first answer: the top bar and its row follow.
  const title = 'What should the launch plan cover?';
  assert.equal(await waitForOpenConversation(app.driver, { title }), title);
  await eventually(async () => (await activeRowTitle(app.driver)) === title, {
    message: 'the sidebar row kept its old title',
  });
  await screenshotBothSizes(app, 'answer', { prepare: () => scrollTranscript(app.driver) });
});

test('a tool call, and an approved one that this machine\'s runner runs on its workspace', async () => {
  await sendMessage(app.driver, 'Use a tool to read the notes');
  assert.deepEqual(await inLastAnswer('.chat-tool-name'), ['fs.read']);
  assert.deepEqual(await inLastAnswer('.chat-tool-tag'), ['ok']);

  // The app's own runner registered at sign-in; the approved call goes to it.
  await eventually(async () => (await callService(service.origin, 'chat/runners/list', { token }))
    .some((runner) => runner.online), { timeout: 20_000, message: 'no runner came online' });
  const before = (await service.chatFrames()).length;
  await submitMessage(app.driver, 'Please approve a listing of my files');
  assert.equal(await approvalCardTool(app.driver), 'fs.list');
  await screenshotBothSizes(app, 'approval-card');
  await decideApproval(app.driver, true);
  await waitForReplyEnd(app.driver);

  const frames = await service.chatFrames();
  assert.equal(frames.length, before + 2);
  assert.match(frames[before + 1], /^\{"type":"approve","approval_id":"apr_[^"]+","approve":true\}$/);
  assert.equal((await app.driver.findElements(By.css('.chat-chamber'))).length, 0);
  assert.deepEqual(await inLastAnswer('.chat-tool-tag'), ['ok']);
  const [listing] = await inLastAnswer('.chat-tool-out');
  for (const entry of ['field-notes.md', 'budget-2027.csv', 'drafts']) {
    assert.ok(listing.includes(`"name":"${entry}"`), `${entry} missing from ${listing}`);
  }
  await screenshotBothSizes(app, 'approved-tool', {
    prepare: () => scrollTranscript(app.driver, '.chat-inline-gate'),
  });
});

test('rename, make private, clear and delete the open conversation', async () => {
  assert.equal(await renameConversation(app.driver, 'Trip notes'), 'Trip notes');
  assert.equal(await activeRowTitle(app.driver), 'Trip notes');
  const renamed = await eventually(async () =>
    (await conversations()).find((c) => c.title === 'Trip notes'));
  assert.equal(renamed.id, conversationId);
  assert.equal(renamed.visibility, 'org');

  await makePrivate(app.driver);
  await eventually(async () =>
    (await conversations()).find((c) => c.id === renamed.id)?.visibility === 'private',
  { message: 'the conversation did not become private' });

  assert.deepEqual(await clearMessages(app.driver),
    { text: 'Message content cleared.', ok: true });
  await eventually(async () => (await app.driver.findElements(By.css('.chat-turn'))).length === 0,
    { message: 'the transcript kept its turns' });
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
  await screenshotBothSizes(app, 'search', { drawer: true });
  await searchConversations(app.driver, 'no such thing');
  await waitForSidebar(app.driver, []);
  assert.equal(await text('.chat-list-empty'), 'No conversations yet.');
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

test('a cut connection shows "connection lost"; the next message goes through after it', async () => {
  await sendMessage(app.driver, 'This one gets cut off');
  assert.deepEqual(await inLastAnswer('.chat-turn-err'), ['connection lost']);
  await screenshotBothSizes(app, 'connection-lost', { prepare: () => scrollTranscript(app.driver) });

  // Sent at once, it waits in the app for the reconnection and is then answered.
  await sendMessage(app.driver, 'Are you back?');
  assert.deepEqual(await inLastAnswer('.chat-turn-err'), []);
  assert.deepEqual(await inLastAnswer('.chat-msg.md h2'), ['A short plan']);
  const frames = await service.chatFrames();
  assert.equal(JSON.parse(frames[frames.length - 1]).content, 'Are you back?');
});

test('register a runner and copy its token to the clipboard', async () => {
  const installToken = await createRunner(app.driver, 'e2e box');
  assert.match(installToken, /^rit_[0-9a-f]{32}$/);
  const runners = await callService(service.origin, 'chat/runners/list', { token });
  assert.ok(runners.some((r) => r.name === 'e2e box'));
  assert.ok(['Online', 'Offline'].includes(await runnerStatus(app.driver)));

  assert.equal(await copyRunnerToken(app.driver), 'Copied');
  assert.equal(await readClipboard(app.display), installToken);
  await screenshotBothSizes(app, 'runner-token', { drawer: true });
  await finishRunnerToken(app.driver);
});

test('signing out returns to the sign-in form', async () => {
  assert.ok(await topBarTitle(app.driver));
  await signOut(app.driver);
  await waitForSignInForm(app.driver);
  assert.equal(await app.driver.executeScript("return document.querySelector('.chat-shell')"),
    null);
});
