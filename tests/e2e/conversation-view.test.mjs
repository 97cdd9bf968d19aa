// The conversation view in the real window against the stand-in's keyword answers: Markdown that
// streams in, inert injections, links and the audit seal through the system browser, tool and
// sub-agent rows, policy marks, the approval card, the keys of the composer and the model picker.
// The view is mounted on its own by the automation build's test page (TRELM_E2E_PAGE), as the chat
// page around it is built elsewhere. Screenshots of each state at 1180 x 820 and 960 x 640.

import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { eventually, launchApp } from './support/app.mjs';
import { startFakeService } from './support/fake-service.mjs';
import { submitCredentials } from './support/signin.mjs';
import { createUrlRecorder } from './support/url-recorder.mjs';

const DEMO = { email: 'demo@trelm.test', password: 'trelm-demo' };
const SIZES = [
  { width: 1180, height: 820 },
  { width: 960, height: 640 },
];
const FRAME_LINE = /^trelm-fake-service: chat frame (\S+) (.*)$/;

let service;
let browser;
let app;

before(async () => {
  service = await startFakeService({ name: 'conversation-view-service' });
  browser = await createUrlRecorder();
  app = await launchApp({
    name: 'conversation-view',
    env: { TRELM_E2E_PAGE: 'conversation-view', BROWSER: browser.command },
  });
  await submitCredentials(app.driver, DEMO);
  await eventually(() => first('#chat-input'), {
    timeout: 15_000,
    message: 'the conversation view did not open',
  });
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

// The frames the app sent on its chat socket, as the stand-in printed them.
async function frames() {
  const log = await readFile(service.logPath, 'utf8');
  return log
    .split('\n')
    .map((line) => FRAME_LINE.exec(line))
    .filter(Boolean)
    .map((match) => match[2]);
}

async function resize({ width, height }) {
  await app.driver.manage().window().setRect({ width, height });
  await eventually(async () => {
    const inner = await run('return [innerWidth, innerHeight]');
    return inner[0] === width && inner[1] === height;
  }, { message: `the window did not become ${width} x ${height}` });
}

// A screenshot at each size, the transcript scrolled to its end, or to the last element that
// `show` selects; the window ends at the larger size.
async function shoot(name, show) {
  for (const size of SIZES) {
    await resize(size);
    await run(
      "const t = document.getElementById('chat-transcript'); t.scrollTop = t.scrollHeight;" +
        'if (arguments[0]) { const found = document.querySelectorAll(arguments[0]);' +
        "  found[found.length - 1].scrollIntoView({ block: 'start' }); }",
      show ?? null);
    await app.screenshot(`${name}-${size.width}x${size.height}`);
  }
  await resize(SIZES[0]);
}

// Appends `text` to the field with one input event, as a paste does. Typed key by key, the
// characters can outrun the controlled value's echo while the framework does not yet number
// input events, and a late echo would drop the newest ones.
async function typeInto(field, text) {
  await run(
    'const f = arguments[0]; f.value += arguments[1];' +
      "f.dispatchEvent(new InputEvent('input', { bubbles: true }));",
    field, text);
  await settle();
}

// Time for the app's render of the last input to reach the page.
function settle() {
  return new Promise((resolve) => setTimeout(resolve, 150));
}

async function replyEnded() {
  return eventually(async () => {
    const button = await first('.chat-send');
    const field = await first('#chat-input');
    return (await button.getText()) !== 'Sending…' && (await field.isEnabled());
  }, { timeout: 60_000, message: 'the reply did not end' });
}

// Types the message and presses Enter, then waits until the reply has ended.
async function send(text) {
  const field = await first('#chat-input');
  await typeInto(field, text);
  const before = (await frames()).length;
  await field.sendKeys(Key.ENTER);
  await eventually(async () => (await frames()).length > before, {
    message: `"${text}" was not sent`,
  });
  await replyEnded();
}

async function lastTurn() {
  const turns = await all('.chat-turn.assistant:not(.chat-typing-row)');
  return turns[turns.length - 1];
}

test('the empty conversation invites the first message', async () => {
  const empty = await first('.chat-empty-main');
  assert.equal(await (await first('.chat-empty-main-t')).getText(), 'Start a conversation');
  assert.ok(await empty.isDisplayed());
  await shoot('empty');
});

test('an answer streams in as Markdown with a table and code', async () => {
  const field = await first('#chat-input');
  await typeInto(field, 'Show me the plan');
  await field.sendKeys(Key.ENTER);
  // While it streams: the caret and the answer's finished blocks.
  await eventually(() => first('.chat-caret'), { message: 'no streaming caret' });
  await eventually(async () => (await all('.chat-msg.md .md-block')).length > 2);
  await app.screenshot('streaming-1180x820');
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
  const field = await first('#chat-input');
  await typeInto(field, 'a long one');
  await field.sendKeys(Key.ENTER);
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
  const field = await first('#chat-input');
  const before = (await frames()).length;
  const rest = await run("return document.getElementById('chat-input').offsetHeight");
  for (let line = 1; line <= 7; line += 1) {
    await typeInto(field, `Line ${line} of a longer message`);
    if (line < 7) {
      await field.sendKeys(Key.SHIFT, Key.ENTER, Key.NULL);
      await settle();
    }
  }
  assert.equal((await frames()).length, before);
  assert.match(await field.getAttribute('value'), /^Line 1 of a longer message\nLine 2/);
  const grown = await run("return document.getElementById('chat-input').offsetHeight");
  assert.ok(grown > rest && grown <= 200, `${rest} -> ${grown}`);
  await shoot('composer-grown');

  await field.sendKeys(Key.ENTER);
  await eventually(async () => (await frames()).length === before + 1);
  const sent = JSON.parse((await frames())[before]);
  assert.equal(sent.content.split('\n').length, 7);
  assert.equal(await field.getAttribute('value'), '');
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
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await run('return typeof window.trelmInjected'), 'undefined');
  assert.deepEqual(await browser.urls(), urlsBefore);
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
  const field = await first('#chat-input');
  await typeInto(field, 'run the tools');
  await field.sendKeys(Key.ENTER);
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
  const field = await first('#chat-input');
  await typeInto(field, 'two approvals');
  await field.sendKeys(Key.ENTER);
  const card = await eventually(() => first('.chat-chamber'), { message: 'no approval card' });
  await eventually(async () =>
    (await (await first('.chat-chamber-cmd')).getText()) === 'fs.read');
  assert.equal(await (await card.findElement(By.css('.chat-chamber-sum'))).getText(),
    'Read README.md in your workspace');
  await shoot('approval-card');

  const before = (await frames()).length;
  await (await first('.chat-chamber .btn-c.pri')).click();
  await eventually(async () => (await frames()).length === before + 1);
  const approved = (await frames())[before];
  assert.match(approved, /^\{"type":"approve","approval_id":"apr_[^"]+","approve":true\}$/);
  await eventually(async () =>
    (await (await first('.chat-chamber-cmd')).getText()) === 'fs.list',
  { message: 'the card did not move to the older approval' });

  await (await first('.chat-chamber .btn-c:not(.pri)')).click();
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
  await typeInto(await first('.chat-mp-search'), 'gpt');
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
