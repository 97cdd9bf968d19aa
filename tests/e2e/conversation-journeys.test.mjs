// One conversation taken several exchanges deep in the real window, with the X server's own pointer
// and keys where WebDriver's input could hide a fault: the service titles it; a double-click on
// Approve decides only the approval on screen; after a switch to Polski, tools and sub-agents land
// on their own answers; a cut connection, then the next exchange; keys typed into the search box
// while an answer ends stay there; reopened (once with a history the stand-in holds back) it
// shows each exchange once and goes on with an approval; a restarted service that refuses the
// session tells the member within seconds and gives the message back. Screenshots of each state
// at both sizes.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { eventually, first, launchApp } from './support/app.mjs';
import {
  approvalCardTool,
  composerField,
  decideApproval,
  lastAnswer,
  memberTurns,
  openConversationByTitle,
  screenshotBothSizes,
  scrollTranscript,
  searchConversations,
  sendMessage,
  submitMessage,
  switchLanguage,
  waitForArmedApproval,
  waitForOpenConversation,
  waitForReplyEnd,
} from './support/chat.mjs';
import { startFakeService } from './support/fake-service.mjs';
import { submitCredentials } from './support/signin.mjs';
import { centreOf, xdotool } from './support/x11.mjs';

const DEMO = { email: 'demo@trelm.test', password: 'trelm-demo' };
const TITLE = 'Plan the offsite';
const OTHER = 'Summarise the employee handbook';
const MESSAGES_ROUTE = '/api/chat/conversations/messages';
const CHAT_SOCKETS = '/chat/conversations/*/ws';
// Three tool calls (one fails), then a short answer: its end is held by the test.
const TOOLS_ANSWER = [
  { type: 'tool_call_started', tool: 'fs.read', args_preview: 'README.md', sub: null },
  { type: 'tool_result', tool: 'fs.read', ok: true, output_preview: '# Project notes', sub: null },
  { type: 'tool_call_started', tool: 'shell.run', args_preview: 'make test', sub: null },
  { type: 'tool_result', tool: 'shell.run', ok: false, output_preview: 'exit 2', sub: null },
  { type: 'tool_call_started', tool: 'fs.glob', args_preview: '**/*.md', sub: null },
  { type: 'tool_result', tool: 'fs.glob', ok: true, output_preview: '12 files', sub: null },
  { type: 'token', text: 'All three tools have run.', sub: null },
  { type: 'done', input_tokens: 1, output_tokens: 1, request_id: 'req_tools_again', decision: null,
    use_case: null },
];

let service;
let app;

before(async () => {
  service = await startFakeService({ name: 'journeys-service' });
  app = await launchApp({ name: 'conversation-journeys' });
  await submitCredentials(app.driver, DEMO);
  await waitForOpenConversation(app.driver);
});

after(async () => {
  await app?.close();
  await service?.stop();
});

const frames = () => service.chatFrames();

function run(script, ...args) {
  return app.driver.executeScript(script, ...args);
}

// What the last answer shows of `css`, as text.
async function inLastAnswer(css) {
  const turn = await lastAnswer(app.driver);
  return Promise.all((await turn.findElements(By.css(css))).map((e) => e.getAttribute('textContent')));
}

function shoot(name) {
  return screenshotBothSizes(app, name, { prepare: () => scrollTranscript(app.driver) });
}

test('the first exchange, and the title the service gives the conversation', async () => {
  await sendMessage(app.driver, TITLE);
  assert.equal(await waitForOpenConversation(app.driver, { title: TITLE }), TITLE);
  assert.deepEqual(await memberTurns(app.driver), [TITLE]);
});

test('a double-click on Approve decides only the approval that was on screen', async () => {
  await submitMessage(app.driver, 'Two approvals for the agenda');
  assert.equal(await approvalCardTool(app.driver), 'fs.read');
  await waitForArmedApproval(app.driver);
  const before = (await frames()).length;
  const [x, y] = await centreOf(await first(app.driver, '.chat-chamber .btn-c.pri'));
  await xdotool(app.display, 'mousemove', x, y, 'click', '--repeat', 2, '--delay', 120, 1);
  await eventually(async () => (await frames()).length === before + 1);
  assert.equal(await approvalCardTool(app.driver), 'fs.list');
  await screenshotBothSizes(app, 'journey-second-approval');

  // The member's own decision on the second card comes after whatever the second click did: had
  // that click decided anything, its frame would stand before this one.
  await decideApproval(app.driver, false);
  await waitForReplyEnd(app.driver);
  const decisions = (await frames()).slice(before).map((frame) => JSON.parse(frame));
  assert.deepEqual(decisions.map(({ type, approve }) => [type, approve]),
    [['approve', true], ['approve', false]]);
  assert.notEqual(decisions[0].approval_id, decisions[1].approval_id);
  // Both decisions sit on the second answer, under the second message, in the order they came.
  assert.deepEqual(await inLastAnswer('.chat-inline-gate code'), ['fs.list', 'fs.read']);
  assert.equal((await memberTurns(app.driver)).length, 2);
});

test('in Polski, tools and sub-agents land on the answers that called them', async () => {
  await switchLanguage(app.driver, 'Polski');
  await sendMessage(app.driver, 'Run the tools on the venue list');
  assert.deepEqual(await inLastAnswer('.chat-tool-name'), ['fs.read', 'shell.run', 'fs.glob']);
  await sendMessage(app.driver, 'Ask a sub agent about the budget');
  assert.equal((await inLastAnswer('.chat-sub')).length, 2);
  assert.deepEqual(await inLastAnswer('.chat-tool-name'), ['knowledge.search']);
  const answers = await app.driver.findElements(By.css('.chat-turn.assistant:not(.chat-typing-row)'));
  const toolsAnswer = answers[answers.length - 2];
  assert.equal((await toolsAnswer.findElements(By.css('.chat-tool'))).length, 3);
  assert.equal((await toolsAnswer.findElements(By.css('.chat-sub'))).length, 0);
  await shoot('journey-tools-and-sub-agents');
});

test('a cut connection in the next exchange, then the one after goes through', async () => {
  await sendMessage(app.driver, 'This reply gets cut off');
  assert.deepEqual(await inLastAnswer('.chat-turn-err'), ['connection lost']);
  await shoot('journey-cut');
  await sendMessage(app.driver, 'Are you back for the offsite?');
  assert.deepEqual(await inLastAnswer('.chat-turn-err'), []);
  assert.equal((await memberTurns(app.driver)).length, 6);
});

test('keys typed into the search box while an answer ends stay in the search box', async () => {
  const before = (await frames()).length;
  // Three tool calls, then the answer's end, which the stand-in holds until the member types.
  await service.control({ op: 'answer', frames: TOOLS_ANSWER });
  await service.hold({ event: 'done' });
  await submitMessage(app.driver, 'Run the tools once more');
  await service.waitUntilHeld({ event: 'done' });
  const search = await first(app.driver, '.chat-thread-search');
  await search.click();
  const typed = 'summarise the employee handbook';
  // Keys before the end, keys while it comes (it is let go as they start), keys after it.
  const parts = [typed.slice(0, 10), typed.slice(10, 21), typed.slice(21)];
  await xdotool(app.display, 'type', '--delay', 150, parts[0]);
  const typing = xdotool(app.display, 'type', '--delay', 150, parts[1]);
  assert.equal(await service.release({ event: 'done' }), 1);
  await typing;
  await waitForReplyEnd(app.driver);
  await xdotool(app.display, 'type', '--delay', 150, parts[2]);
  await eventually(async () => (await search.getAttribute('value')).length >= typed.length);
  assert.equal(await search.getAttribute('value'), typed);
  assert.equal(await (await composerField(app.driver)).getAttribute('value'), '');
  assert.equal((await frames()).length, before + 1);
  await searchConversations(app.driver, '');
});

test('reopened, even with a history held back, each exchange shows once and it goes on', async () => {
  const sent = await memberTurns(app.driver);
  assert.equal(sent.length, 7);
  await openConversationByTitle(app.driver, OTHER);
  await openConversationByTitle(app.driver, TITLE);
  assert.deepEqual(await memberTurns(app.driver), sent);

  // The history is held back: the member writes at once, the message waits for it.
  await openConversationByTitle(app.driver, OTHER);
  await service.hold({ path: MESSAGES_ROUTE });
  const row = await eventually(async () => {
    for (const candidate of await app.driver.findElements(By.css('.chat-conv'))) {
      if ((await candidate.getAttribute('textContent')) === TITLE) return candidate;
    }
    return null;
  });
  await row.click();
  await service.waitUntilHeld({ path: MESSAGES_ROUTE });
  await submitMessage(app.driver, 'Please approve a listing of the venue files');
  assert.ok(await first(app.driver, '.chat-main > .chat-loading'), 'the history is not loading');
  assert.equal(await service.release({ path: MESSAGES_ROUTE }), 1);
  assert.equal(await approvalCardTool(app.driver), 'fs.list');
  await decideApproval(app.driver, true);
  await waitForReplyEnd(app.driver);
  assert.deepEqual(await memberTurns(app.driver), [...sent, 'Please approve a listing of the venue files']);
  assert.deepEqual(await inLastAnswer('.chat-inline-gate code'), ['fs.list']);
  await shoot('journey-reopened');
});

test('a restarted service refuses the session: the member is told in time and keeps the text', async () => {
  await service.stop();
  service = await startFakeService({ name: 'journeys-service-restarted' });
  // The program has found its socket gone once it tries the new service, which refuses the
  // session: from then on the socket cannot take a message.
  await eventually(async () => (await service.requests(CHAT_SOCKETS)) > 0, {
    message: 'the program did not try the chat socket of the restarted service',
  });
  const text = 'Is anyone still there?';
  const field = await composerField(app.driver);
  await field.sendKeys(text, Key.ENTER);
  const sentAt = Date.now();
  await eventually(async () => (await inLastAnswer('.chat-turn-err')).includes('connection lost'), {
    timeout: 10_000,
    message: 'the member was not told within 10 s',
  });
  assert.ok(Date.now() - sentAt < 10_000);
  const back = await composerField(app.driver, { timeout: 2_000 });
  assert.equal(await back.getAttribute('value'), text);
  await shoot('journey-session-refused');
});
