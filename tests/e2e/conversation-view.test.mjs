// The conversation view of a conversation opened in the real chat page, against the stand-in's
// keyword answers: Markdown that streams in, inert injections, links and the audit seal through
// the system browser, tool and sub-agent rows, policy marks, the approval card, the keys of the
// composer and the model picker. Screenshots of each state at 1180 x 820 and 960 x 640.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { eventually, launchApp } from './support/app.mjs';
import {
  composerField,
  decideApproval,
  lastAnswer,
  screenshotBothSizes,
  scrollTranscript,
  sendMessage,
  signInToNewConversation,
  submitMessage,
  typeMessage,
  waitForReplyEnd,
} from './support/chat.mjs';
import { startFakeService } from './support/fake-service.mjs';
import { createUrlRecorder } from './support/url-recorder.mjs';

const DEMO = { email: 'demo@trelm.test', password: 'trelm-demo' };

let service;
let browser;
let app;

// Signing in opens a new conversation on the chat page: its view is what these tests drive.
before(async () => {
  service = await startFakeService({ name: 'conversation-view-service' });
  browser = await createUrlRecorder();
  app = await launchApp({ name: 'conversation-view', env: { BROWSER: browser.command } });
  await signInToNewConversation(app.driver, DEMO);
});

after(async () => {
  await app?.close();
  await service?.stop();
  await browser?.remove();
});

async function first(css) {
  return (await app.driver.findElements(By.css(css)))[0];
}

function all(css) {
  return app.driver.findElements(By.css(css));
}

function run(script, ...args) {
  return app.driver.executeScript(script, ...args);
}

// An attribute as written in the page (not resolved against the page's URL).
function attribute(element, name) {
  return run('return arguments[0].getAttribute(arguments[1])', element, name);
}

const frames = () => service.chatFrames();

// A screenshot at each size, the transcript scrolled to its end, or to the last element that
// `show` selects.
function shoot(name, show) {
  return screenshotBothSizes(app, name, { prepare: () => scrollTranscript(app.driver, show) });
}

const send = (text) => sendMessage(app.driver, text);
const replyEnded = () => waitForReplyEnd(app.driver);
const lastTurn = () => lastAnswer(app.driver);

test('the empty conversation invites the first message', async () => {
  const empty = await first('.chat-empty-main');
  assert.equal(await (await first('.chat-empty-main-t')).getText(), 'Start a conversation');
  assert.ok(await empty.isDisplayed());
  await shoot('empty');
});

test('an answer streams in as Markdown with a table and code', async () => {
  // The answer's end is held until the streaming state has been pictured.
  await service.hold({ event: 'done' });
  await submitMessage(app.driver, 'Show me the plan');
  // While it streams: the caret and the answer's finished blocks.
  await eventually(() => first('.chat-caret'), { message: 'no streaming caret' });
  await eventually(async () => (await all('.chat-msg.md .md-block')).length > 2);
  await app.screenshot('streaming-1180x820');
  await service.waitUntilHeld({ event: 'done' });
  assert.equal(await service.release({ event: 'done' }), 1);
  await replyEnded();

  const turn = await lastTurn();
  assert.equal((await turn.findElements(By.css('.chat-caret'))).length, 0);
  assert.equal((await turn.findElements(By.css('.chat-msg.md table th'))).length, 2);
  assert.match(await (await turn.findElement(By.css('.chat-msg.md pre code'))).getText(),
    /def answer\(question\):/);
  assert.equal(await (await turn.findElement(By.css('.chat-msg.md h2'))).getText(), 'A short plan');
  assert.equal(await (await turn.findElement(By.css('.chat-gate-pill.canal'))).getText(),
    'in-region');
  const [message] = await frames();
  assert.equal(message, JSON.stringify({
    type: 'user_message',
    content: 'Show me the plan',
    model: 'mistral/mistral-small-latest',
    mode: 'agent',
  }));
  await shoot('answer');
});

test('a long answer streams and ends as one document', async () => {
  await submitMessage(app.driver, 'a long one');
  await eventually(async () => (await all('.chat-msg.md .md-block')).length > 40, {
    timeout: 30_000,
  });
  await shoot('streaming-long');
  await replyEnded();
  const paragraphs = await run(
    "const turns = document.querySelectorAll('.chat-turn.assistant .chat-msg.md');" +
      "return turns[turns.length - 1].querySelectorAll(':scope > p').length");
  assert.ok(paragraphs > 900, `${paragraphs} paragraphs`);
});

test('Enter sends, Shift+Enter adds a line, and the composer grows', async () => {
  const field = await composerField(app.driver);
  const before = (await frames()).length;
  const rest = await run("return document.getElementById('chat-input').offsetHeight");
  for (let line = 1; line <= 7; line += 1) {
    await typeMessage(app.driver, `Line ${line} of a longer message`);
    if (line < 7) {
      await field.sendKeys(Key.SHIFT, Key.ENTER, Key.NULL);
    }
  }
  assert.equal((await frames()).length, before);
  assert.match(await field.getAttribute('value'), /^Line 1 of a longer message\nLine 2/);
  const grown = await run("return document.getElementById('chat-input').offsetHeight");
  assert.ok(grown > rest && grown <= 200, `${rest} -> ${grown}`);
  await shoot('composer-grown');

  // Deleting the last line shrinks the field by a line; typing it again grows it back.
  const lastLine = '\nLine 7 of a longer message';
  await field.sendKeys(...Array(lastLine.length).fill(Key.BACK_SPACE));
  await eventually(async () => (await run("return document.getElementById('chat-input').offsetHeight")) < grown);
  await field.sendKeys(Key.SHIFT, Key.ENTER, Key.NULL);
  await typeMessage(app.driver, 'Line 7 of a longer message');
  await eventually(async () => (await run("return document.getElementById('chat-input').offsetHeight")) === grown);

  await field.sendKeys(Key.ENTER);
  await eventually(async () => (await frames()).length === before + 1);
  const sent = JSON.parse((await frames())[before]);
  assert.equal(sent.content.split('\n').length, 7);
  assert.equal(await field.getAttribute('value'), '');
  await eventually(async () => (await run("return document.getElementById('chat-input').offsetHeight")) === rest);
  assert.equal(rest, 88);
  await replyEnded();
});

test('an injection answer runs no script and its javascript: link does nothing', async () => {
  await send('injection please');
  const turn = await lastTurn();
  const text = await (await turn.findElement(By.css('.chat-msg.md'))).getText();
  assert.match(text, /<script>window\.trelmInjected = true;<\/script>/);
  assert.match(text, /<img src="x" onerror="window\.trelmInjected = true">/);
  assert.equal(await run('return typeof window.trelmInjected'), 'undefined');

  const trap = await turn.findElement(By.linkText('harmless-looking link'));
  assert.equal(await attribute(trap, 'href'), '#');
  const urlsBefore = await browser.urls();
  await trap.click();
  const marker = await browser.passMarkerLink(app.driver);
  assert.equal(await run('return typeof window.trelmInjected'), 'undefined');
  assert.deepEqual(await browser.urls(), [...urlsBefore, marker]);
  assert.ok(await first('#chat-input'), 'the app page is still shown');
  await shoot('injection');
});

test('an https link and the audit seal open in the system browser', async () => {
  const turn = await lastTurn();
  await (await turn.findElement(By.linkText('setup guide'))).click();
  await eventually(async () => (await browser.urls()).includes('https://docs.trelm.example/guide'), {
    message: 'the https link did not reach the system browser',
  });

  const seal = await turn.findElement(By.css('.chat-seal'));
  const href = await attribute(seal, 'href');
  assert.match(href, /^\/console\?request=req_/);
  const requestId = href.slice('/console?request='.length);
  assert.match(requestId, /^req_/);
  await seal.click();
  const expected = `${service.origin}/console?request=${encodeURIComponent(requestId)}`;
  await eventually(async () => (await browser.urls()).includes(expected), {
    message: `the seal did not open ${expected}`,
  });
  assert.ok(await first('#chat-input'), 'the app page is still shown');
});

test('tool rows, sub-agents and the policy marks show', async () => {
  await submitMessage(app.driver, 'run the tools');
  // The slow third call runs for a few seconds after the first two ended, one of them failed.
  await eventually(async () =>
    (await all('.chat-tool.running')).length === 1 && (await all('.chat-tool-res.no')).length > 0,
  { message: 'no running tool beside a failed one' });
  await shoot('tool-states');
  await replyEnded();
  let turn = await lastTurn();
  const names = await turn.findElements(By.css('.chat-tool-name'));
  assert.deepEqual(await Promise.all(names.map((name) => name.getText())),
    ['fs.read', 'shell.run', 'fs.glob']);
  const tags = await turn.findElements(By.css('.chat-tool-tag'));
  assert.deepEqual(await Promise.all(tags.map((tag) => tag.getText())), ['ok', 'failed', 'ok']);
  assert.equal((await turn.findElements(By.css('.chat-tool.running'))).length, 0);

  await send('run the sub agents');
  turn = await lastTurn();
  const subs = await turn.findElements(By.css('.chat-sub'));
  assert.equal(subs.length, 2);
  assert.equal(await (await subs[0].findElement(By.css('.chat-sub-k'))).getText(), 'SUB-AGENT 1');
  assert.equal(await (await subs[1].findElement(By.css('.chat-sub-status.done'))).getText(), 'done');
  // The second sub-agent's tool call is one of the turn's rows.
  assert.equal(await (await turn.findElement(By.css('.chat-tool-name'))).getText(),
    'knowledge.search');
  await shoot('tools-and-sub-agents');

  await send('dlp check');
  turn = await lastTurn();
  const badge = await turn.findElement(By.css('.chat-gate-pill.dlp'));
  assert.equal(await badge.getText(), 'Masked · 2');
  assert.equal(await badge.getAttribute('title'), 'DLP Masked: Email, Person name');

  await send('reroute me');
  turn = await lastTurn();
  assert.equal(await (await turn.findElement(By.css('.chat-gate-pill.amber'))).getText(),
    'fallback');

  // The two answers' headers: the DLP badge above, the fallback pill below.
  await shoot('dlp-and-fallback', '.chat-turn:has(.chat-gate-pill.dlp)');

  await shoot('fallback', '.chat-turn:has(.chat-gate-pill.amber)');

  await send('refuse this');
  turn = await lastTurn();
  assert.equal(await (await turn.findElement(By.css('.chat-gate-pill.oxide'))).getText(),
    'blocked');

  await send('please fail');
  turn = await lastTurn();
  assert.match(await (await turn.findElement(By.css('.chat-turn-err'))).getText(),
    /The model provider failed to answer/);
  await shoot('policy-marks');

  await send('the tasks');
  turn = await lastTurn();
  assert.equal((await turn.findElements(By.css('.task-list-item-checkbox'))).length, 4);
  await shoot('tasks');
});

test('Approve sends exactly its decision and the card moves to the older approval', async () => {
  await submitMessage(app.driver, 'two approvals');
  await eventually(() => first('.chat-chamber'), { message: 'no approval card' });
  // The two approvals come in two frames: the card may show the older one first and is built
  // anew for the newer, so it is looked up only once it shows the newer.
  await eventually(async () =>
    (await (await first('.chat-chamber-cmd')).getText()) === 'fs.read');
  const card = await first('.chat-chamber');
  assert.equal(await (await card.findElement(By.css('.chat-chamber-sum'))).getText(),
    'Read README.md in your workspace');
  await shoot('approval-card');

  const before = (await frames()).length;
  await decideApproval(app.driver, true);
  await eventually(async () => (await frames()).length === before + 1);
  const approved = (await frames())[before];
  assert.match(approved, /^\{"type":"approve","approval_id":"apr_[^"]+","approve":true\}$/);
  await eventually(async () =>
    (await (await first('.chat-chamber-cmd')).getText()) === 'fs.list',
  { message: 'the card did not move to the older approval' });

  await decideApproval(app.driver, false);
  await eventually(async () => (await frames()).length === before + 2);
  const denied = (await frames())[before + 1];
  assert.match(denied, /^\{"type":"approve","approval_id":"apr_[^"]+","approve":false\}$/);
  assert.notEqual(JSON.parse(denied).approval_id, JSON.parse(approved).approval_id);
  await replyEnded();
  assert.equal(await first('.chat-chamber'), undefined);
  const lines = await all('.chat-inline-gate');
  assert.deepEqual(await Promise.all(lines.slice(-2).map((line) => line.getText())),
    ['Awaiting gate: fs.list · Denied', 'Awaiting gate: fs.read · Approved']);
  await shoot('approvals-decided');
});

test("picking a model and a mode changes the next frame's model and mode", async () => {
  await (await first('.chat-mp-trigger')).click();
  await eventually(() => first('.chat-mp-pop'));
  await shoot('model-picker');
  await (await first('.chat-mp-search')).sendKeys('gpt');
  await eventually(async () => (await all('.chat-mp-card')).length === 1);
  await (await first('.chat-mp-card')).click();
  await eventually(async () => (await first('.chat-mp-pop')) === undefined);
  await eventually(async () =>
    (await (await first('.chat-mp-trigger-label')).getAttribute('textContent')) === 'openai/gpt-5.1',
  { message: 'the trigger does not show the chosen model' });

  await (await app.driver.findElement(By.xpath("//button[@class='chat-mode' and text()='Quick']")))
    .click();
  const before = (await frames()).length;
  await send('hello again');
  assert.equal((await frames())[before], JSON.stringify({
    type: 'user_message',
    content: 'hello again',
    model: 'openai/gpt-5.1',
    mode: 'quick',
  }));
});
