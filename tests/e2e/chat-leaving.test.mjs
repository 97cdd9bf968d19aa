// The open conversation in the real window when the member looks elsewhere: a console link (the
// top bar's Policies) opens the console in the system browser while a draft typed with the X
// server's own keys and a long answer streaming stay as they are (the answer completes, its
// history is not asked for again); a message sent while the stand-in holds the history, the
// conversation left and opened again, comes back in the message field and goes out once on
// Enter, also when the member types with the X server's keys while it comes back (the keys that
// reach the field follow the text); and with the history held for good a message is answered
// within about 40 s, the history line saying it did not arrive. Screenshots of each state at both
// sizes (`chat-leaving-N-<state>-<size>.png`).

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { eventually, first, launchApp, throughout } from './support/app.mjs';
import {
  activeRowTitle,
  clickRow,
  composerField,
  lastAnswer,
  memberTurns,
  openConversationByTitle,
  rowTitled,
  screenshotBothSizes,
  scrollTranscript,
  stillShown,
  submitMessage,
  waitForNewPage,
  waitForOpenConversation,
  waitForReplyEnd,
} from './support/chat.mjs';
import { startFakeService } from './support/fake-service.mjs';
import { submitCredentials } from './support/signin.mjs';
import { createUrlRecorder } from './support/url-recorder.mjs';
import { centreOf, xdotool } from './support/x11.mjs';

const DEMO = { email: 'demo@trelm.test', password: 'trelm-demo' };
const HANDBOOK = 'Summarise the employee handbook';
const MESSAGES_ROUTE = '/api/chat/conversations/messages';
// The stand-in's "long" answer: a heading and 909 paragraphs.
const LONG_ANSWER_BLOCKS = 910;
// How long a message waits for a history that does not come, and the time the answer takes after.
const HISTORY_WAIT_MS = 30_000;
const ANSWERED_MS = 10_000;

let service;
let browser;
let app;

const run = (script, ...args) => app.driver.executeScript(script, ...args);

before(async () => {
  service = await startFakeService({ name: 'chat-leaving-service' });
  browser = await createUrlRecorder();
  app = await launchApp({ name: 'chat-leaving', env: { BROWSER: browser.command } });
  await submitCredentials(app.driver, DEMO);
  await waitForOpenConversation(app.driver);
});

after(async () => {
  await app?.close();
  await service?.stop();
  await browser?.remove();
});

function historyLine() {
  return run("const line = document.querySelector('.chat-main > .chat-turn-err');" +
    'return line ? line.textContent : null');
}

const fieldValue = () => run("return document.getElementById('chat-input').value");
const historyRequests = () => service.requests(MESSAGES_ROUTE);

async function framesHolding(text) {
  return (await service.chatFrames()).filter((frame) => frame.includes(text)).length;
}

// A click with the X server's own pointer.
async function clickOnScreen(css) {
  const [x, y] = await centreOf(await first(app.driver, css));
  await xdotool(app.display, 'mousemove', x, y, 'click', 1);
}

// Opens the conversation of the sidebar's row titled `title`, whether or not its history comes:
// resolves once the new page shows it as the open one.
async function openRow(title) {
  const page = await first(app.driver, '.chat-grid');
  await clickRow(app.driver, title);
  await waitForNewPage(app.driver, page);
  await eventually(async () => (await activeRowTitle(app.driver)) === title, {
    message: `"${title}" did not open`,
  });
}

// Clicks Policies in the top bar and resolves once the system browser has its page.
async function openPolicies() {
  const url = `${service.origin}/console/policies`;
  const before = (await browser.urls()).filter((opened) => opened === url).length;
  await clickOnScreen('.chat-topbar-link');
  await eventually(async () =>
    (await browser.urls()).filter((opened) => opened === url).length === before + 1, {
    message: 'Policies did not reach the system browser',
  });
  // Whatever the click asked of the program before the marker has been dealt with.
  await browser.passMarkerLink(app.driver);
}

test('a console link leaves the draft and a streaming answer as they are', async () => {
  const page = await first(app.driver, '.chat-grid');
  const histories = await historyRequests();
  const draft = 'half a thought about the offsite';
  await (await composerField(app.driver)).click();
  await xdotool(app.display, 'type', '--delay', 20, draft);
  await eventually(async () => (await fieldValue()) === draft, { message: 'the draft was not typed' });

  await openPolicies();
  assert.equal(await fieldValue(), draft);
  assert.ok(await stillShown(page), 'the chat page was built anew');
  assert.equal(await historyRequests(), histories);
  await screenshotBothSizes(app, 'draft-kept');

  // A long answer, its end held while Policies is clicked in the middle of it.
  const field = await composerField(app.driver);
  await field.sendKeys(Key.END, ...Array(draft.length).fill(Key.BACK_SPACE));
  await service.hold({ event: 'done' });
  await submitMessage(app.driver, 'Something long about the offsite, please');
  await eventually(async () => (await app.driver.findElements(By.css('.chat-caret'))).length > 0 &&
    (await app.driver.findElements(By.css('.chat-msg.md .md-block'))).length > 2,
  { message: 'no answer streaming in' });
  await openPolicies();
  assert.ok((await app.driver.findElements(By.css('.chat-caret'))).length > 0,
    'the answer stopped streaming');
  await service.waitUntilHeld({ event: 'done' }, { timeout: 120_000 });
  assert.equal(await service.release({ event: 'done' }), 1);
  await waitForReplyEnd(app.driver);

  const answer = await lastAnswer(app.driver);
  assert.equal(await run("return arguments[0].querySelector('.chat-msg.md').children.length",
    answer), LONG_ANSWER_BLOCKS);
  assert.match(await run("return arguments[0].querySelector('.chat-msg.md').lastElementChild" +
    '.textContent', answer), /^Paragraph 909 goes on/);
  assert.deepEqual(await answer.findElements(By.css('.chat-caret')), []);
  assert.equal(await first(app.driver, '.chat-turn-err'), undefined);
  assert.ok(await stillShown(page), 'the chat page was built anew');
  assert.equal(await historyRequests(), histories);
  await screenshotBothSizes(app, 'long-answer-complete', {
    prepare: () => scrollTranscript(app.driver),
  });
});

// Leaves the open conversation for the handbook's and opens it again while the stand-in holds
// every history back; gives the conversation's title.
async function reopenWithTheHistoryHeld() {
  const title = await activeRowTitle(app.driver);
  await service.hold({ path: MESSAGES_ROUTE });
  await openRow(HANDBOOK);
  await openRow(title);
  await eventually(() => first(app.driver, '.chat-main > .chat-loading'), {
    message: '"Loading messages…" did not show',
  });
  await service.waitUntilHeld({ path: MESSAGES_ROUTE }, { count: 2 });
  return title;
}

// Sends `text` while the history is held and leaves for the handbook's conversation before it
// came; then the history is let go. Gives the title of the conversation left.
async function leaveWithAMessageWaiting(text) {
  const title = await reopenWithTheHistoryHeld();
  await submitMessage(app.driver, text);
  await openRow(HANDBOOK);
  assert.equal(await service.release({ path: MESSAGES_ROUTE }), 3);
  await waitForOpenConversation(app.driver);
  return title;
}

test('a message waiting for the history when the member leaves comes back in the field', async () => {
  // Titled by the service after its first answer.
  const text = 'Keep this one for later';
  const title = await leaveWithAMessageWaiting(text);
  assert.equal(await fieldValue(), '');

  // Back: the text is in the field, and nothing carried it.
  await openConversationByTitle(app.driver, title);
  await eventually(async () => (await fieldValue()) === text, {
    message: 'the message did not come back into the field',
  });
  assert.equal(await framesHolding(text), 0);
  assert.ok(!(await memberTurns(app.driver)).includes(text));
  await screenshotBothSizes(app, 'given-back-on-return');

  await (await composerField(app.driver)).sendKeys(Key.ENTER);
  await eventually(async () => (await memberTurns(app.driver)).at(-1) === text);
  await waitForReplyEnd(app.driver);
  assert.equal(await framesHolding(text), 1);
  assert.equal(await fieldValue(), '');
});

test('keys typed while a kept message comes back follow it in the field', async () => {
  const text = 'Hold this thought';
  const title = await leaveWithAMessageWaiting(text);

  // Back through the row with the X pointer, typing from the click on while the page comes up
  // (no space among the keys: the focused row would take it as a click). Keys that come before
  // the field takes input go nowhere; the rest follow the text.
  const burst = 'andthefiguresfromlastweek';
  const [x, y] = await centreOf(await rowTitled(app.driver, title));
  await xdotool(app.display, 'mousemove', x, y, 'click', 1, 'type', '--delay', 10, burst);
  await waitForOpenConversation(app.driver, { title });
  const more = 'plusthenotes';
  await xdotool(app.display, 'type', '--delay', 20, more);
  await eventually(async () => (await fieldValue()).endsWith(more), {
    message: 'the keys typed after the text came back did not reach the field',
  });
  const value = await fieldValue();
  assert.ok(value.startsWith(text), `the field holds "${value}"`);
  const landed = value.slice(text.length, value.length - more.length);
  assert.ok(burst.endsWith(landed), `"${landed}" is not the end of what was typed`);
  await screenshotBothSizes(app, 'kept-with-keys');

  await xdotool(app.display, 'key', 'Return');
  await eventually(async () => (await memberTurns(app.driver)).at(-1) === value);
  await waitForReplyEnd(app.driver);
  assert.equal(await framesHolding(text), 1);
  assert.equal(await fieldValue(), '');
});

test('with the history held for good a message is answered after the history wait', async () => {
  await reopenWithTheHistoryHeld();
  const text = 'Is anyone keeping the notes?';
  await submitMessage(app.driver, text);
  const sentAt = Date.now();
  await waitForReplyEnd(app.driver, { timeout: HISTORY_WAIT_MS + ANSWERED_MS });
  const waited = Date.now() - sentAt;
  assert.ok(waited >= HISTORY_WAIT_MS - 1_000, `answered after ${waited} ms`);
  assert.match(await historyLine(), /^Failed to load: the earlier messages did not arrive in time\.$/);
  assert.equal(await first(app.driver, '.chat-main > .chat-loading'), undefined);
  assert.deepEqual(await memberTurns(app.driver), [text]);
  assert.equal(await framesHolding(text), 1);
  await screenshotBothSizes(app, 'history-did-not-arrive', {
    prepare: () => scrollTranscript(app.driver),
  });

  // The history that comes after all is dropped: nothing of it shows.
  assert.equal(await service.release({ path: MESSAGES_ROUTE }), 2);
  await throughout(async () =>
    JSON.stringify(await memberTurns(app.driver)) === JSON.stringify([text]), 2_000, {
    message: 'the late history was shown',
  });
});
