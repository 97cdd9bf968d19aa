// Texts the service controls, each 10,000 characters without a space (a tool's name, arguments and
// output, a sub-agent's task, an answer's words, an error, an approval's tool and summary, the
// conversation's title, a knowledge document's name and status, a model's provider), wrap inside
// their boxes: at 1180 x 820 and at 960 x 640 nothing scrolls sideways. And the details of the
// conversation view around them: an approval that comes before any text, the caret after the last
// word of a streaming answer, the search box's icon while it has the focus, the account's e-mail
// beside Polish's wider sign-out button, an answer's relative image that must request nothing. Screenshots of each at both sizes
// (`service-texts-N-<state>-<size>.png`).

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { eventually, launchApp } from './support/app.mjs';
import {
  clickWhenThere,
  closeDrawer,
  NARROW,
  openDrawer,
  resizeWindow,
  screenshotBothSizes,
  scrollTranscript,
  signInToNewConversation,
  submitMessage,
  switchLanguage,
  waitForReplyEnd,
  WIDE,
} from './support/chat.mjs';
import { startFakeService } from './support/fake-service.mjs';

const DEMO = { email: 'demo@trelm.test', password: 'trelm-demo' };
// 10,000 characters without a blank.
const LONG = 'Ab0_'.repeat(2_500);

let service;
let app;

const run = (script, ...args) => app.driver.executeScript(script, ...args);

before(async () => {
  service = await startFakeService({ name: 'service-texts-service' });
  await service.control({
    op: 'append', email: DEMO.email, list: 'knowledge',
    records: [{ id: 'doc_long', name: `Report-${LONG}.pdf`, bytes: 1, status: `queued-${LONG}`,
      created_at: '2025-01-02T10:00:00Z' }],
  });
  await service.control({
    op: 'append', email: DEMO.email, list: 'models',
    records: [{ provider: `provider${LONG}`, model: `model-${LONG}`, jurisdiction: 'EU',
      owner_is_eu: true, region: `region-${LONG}`, country: 'FR', connected: true, byok: false,
      kind: 'chat', input_eur_per_mtok: 0.1, output_eur_per_mtok: 0.2,
      supports_reasoning: false, context_tokens: 8000, supports_vision: false,
      supports_tools: true }],
  });
  app = await launchApp({ name: 'service-texts' });
  await signInToNewConversation(app.driver, DEMO);
});

after(async () => {
  await app?.close();
  await service?.stop();
});

const answerWith = (frames) => service.control({ op: 'answer', frames });

// An approval that waits for the member, then the answer's end.
const approvalFrames = (id, tool, summary) => [
  { type: 'approval_required', approval_id: id, tool, summary },
  { await_approval: id },
  { type: 'done', input_tokens: 1, output_tokens: 1, request_id: `req_${id}`, decision: null,
    use_case: null },
];

// What scrolls sideways, or sticks out of the box it belongs to, as descriptions: the page, the
// transcript, the sidebar and its panels, the top bar and the model picker's popover must not
// scroll sideways; no part of a card, row or message may reach past the card's sides (a part that
// scrolls on its own counts as its own box).
function sidewaysFaults() {
  return run(`
    const faults = [];
    const name = (el) => el === document.scrollingElement ? 'page'
      : el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') +
        (el.classList.length ? '.' + [...el.classList].join('.') : '');
    const scrollers = [document.scrollingElement, ...document.querySelectorAll(
      '#chat-transcript, .chat-side, .chat-list, .chat-knowledge-body, .chat-main, .chat-topbar,' +
      ' .chat-chamber, .chat-composer-dock, .chat-mp-pop, .chat-mp-provs, .chat-mp-cards')];
    for (const el of scrollers) {
      if (el.scrollWidth > el.clientWidth) {
        faults.push(name(el) + ' scrolls sideways: ' + el.scrollWidth + ' > ' + el.clientWidth);
      }
    }
    const boxes = document.querySelectorAll('.chat-turn, .chat-tool, .chat-sub, .chat-chamber,' +
      ' .chat-knowledge-row, .chat-conv, .chat-topbar-title, .chat-acct, .chat-mp-card, .chat-mp-prov');
    const within = (box, el) => {
      const outer = box.getBoundingClientRect();
      for (const child of el.children) {
        const inner = child.getBoundingClientRect();
        if (inner.width > 0 && (inner.right > outer.right + 1 || inner.left < outer.left - 1)) {
          faults.push(name(child) + ' sticks out of ' + name(box) + ': ' +
            Math.round(inner.left) + '..' + Math.round(inner.right) + ' outside ' +
            Math.round(outer.left) + '..' + Math.round(outer.right));
          continue;
        }
        if (getComputedStyle(child).overflowX === 'visible') {
          within(box, child);
        }
      }
    };
    for (const box of boxes) {
      if (box.getBoundingClientRect().width > 0) {
        within(box, box);
      }
    }
    return faults;`);
}

// The faults at both sizes; at the narrow one with the sidebar drawer open as well.
async function sidewaysFaultsAtBothSizes() {
  const faults = [];
  for (const size of [WIDE, NARROW]) {
    await resizeWindow(app.driver, size);
    faults.push(...(await sidewaysFaults()).map((fault) => `${size.width}: ${fault}`));
  }
  await openDrawer(app.driver);
  faults.push(...(await sidewaysFaults()).map((fault) => `drawer: ${fault}`));
  await closeDrawer(app.driver);
  await resizeWindow(app.driver, WIDE);
  return faults;
}

// The card follows the turn that asks for it, right below its header, and the composer stays at
// the foot of the window: no stretch of empty transcript between the header and the card.
test('an approval that comes before any text follows its turn', async () => {
  await answerWith(approvalFrames('apr_first', 'fs.list', 'List the files in your workspace'));
  await submitMessage(app.driver, 'list my files');
  await eventually(() => run("return document.querySelector('.chat-chamber')"), {
    message: 'no approval card',
  });
  const layout = () => run(`
    const turns = document.querySelectorAll('.chat-turn.assistant');
    const header = turns[turns.length - 1].querySelector('.chat-turn-h').getBoundingClientRect();
    const card = document.querySelector('.chat-chamber').getBoundingClientRect();
    const dock = document.querySelector('.chat-composer-dock').getBoundingClientRect();
    return [Math.round(card.top - header.bottom), Math.round(innerHeight - dock.bottom)];`);
  for (const size of [WIDE, NARROW]) {
    await resizeWindow(app.driver, size);
    const [gap, belowDock] = await layout();
    assert.ok(gap >= 0 && gap <= 24, `${gap} px between the header and the card at ${size.width}`);
    assert.equal(belowDock, 0, `the composer is not at the foot at ${size.width}`);
  }
  await resizeWindow(app.driver, WIDE);
  await screenshotBothSizes(app, 'approval-before-text');
  await clickWhenThere(app.driver, '.chat-chamber .btn-c.pri');
  await waitForReplyEnd(app.driver);
});

test('long words in the transcript, an approval, the title and the sidebar stay in their boxes', async () => {
  await answerWith([
    { type: 'title_updated', title: `Title-${LONG}` },
    { type: 'tool_call_started', tool: `tool.${LONG}`, args_preview: `--path=${LONG}`, sub: null },
    { type: 'tool_result', tool: `tool.${LONG}`, ok: false, output_preview: `error: ${LONG}`,
      sub: null },
    { type: 'sub_agent', sub: 1, status: `status-${LONG}`, task: `Task-${LONG}` },
    { type: 'token', text: `A word of its own: ${LONG}\n\nAs code \`${LONG}\` and as a ` +
      `[link](https://example.com/${LONG}).`, sub: null },
    { type: 'token', text: `The sub-agent's word: ${LONG}`, sub: 1 },
    { type: 'error', code: 'upstream_error', message: `The provider failed: ${LONG}` },
  ]);
  await submitMessage(app.driver, 'long words please');
  await eventually(() => run("return document.querySelector('.chat-turn-err')?.textContent"), {
    message: 'the answer did not end with its error',
  });
  await waitForReplyEnd(app.driver);
  await eventually(async () => (await run(
    "return document.querySelector('.chat-topbar-h')?.textContent")) === `Title-${LONG}`, {
    message: 'the long title did not arrive',
  });

  await answerWith(approvalFrames('apr_long', `tool.${LONG}`, `Summary-${LONG}`));
  await submitMessage(app.driver, 'an approval please');
  await eventually(() => run("return document.querySelector('.chat-chamber')"), {
    message: 'no approval card',
  });
  await clickWhenThere(app.driver, '.chat-knowledge-toggle');
  await eventually(() => run("return document.querySelector('.chat-knowledge-row')"));

  await screenshotBothSizes(app, 'long-words', {
    drawer: true, prepare: () => scrollTranscript(app.driver, '.chat-tool'),
  });
  assert.deepEqual(await sidewaysFaultsAtBothSizes(), []);
  await clickWhenThere(app.driver, '.chat-chamber .btn-c.pri');
  await waitForReplyEnd(app.driver);
});

test("the model picker's provider row and cards stay in the popover", async () => {
  for (const size of [WIDE, NARROW]) {
    await resizeWindow(app.driver, size);
    await clickWhenThere(app.driver, '.chat-mp-trigger');
    await eventually(() => run("return document.querySelector('.chat-mp-pop')"));
    await app.screenshot(`model-picker-${size.width}x${size.height}`);
    assert.deepEqual(await sidewaysFaults(), [], `at ${size.width}`);
    await clickWhenThere(app.driver, '.chat-mp-trigger');
    await eventually(async () => (await run("return document.querySelector('.chat-mp-pop')")) === null);
  }
  await resizeWindow(app.driver, WIDE);
});

test('the search box keeps its icon while it has the focus', async () => {
  const icon = () => run(
    "const box = document.querySelector('.chat-thread-search');" +
    'return [document.activeElement === box, getComputedStyle(box).backgroundImage];');
  const [, resting] = await icon();
  assert.match(resting, /^url\(/);
  await clickWhenThere(app.driver, '.chat-thread-search');
  const [focused, image] = await icon();
  assert.ok(focused, 'the search box did not take the focus');
  assert.equal(image, resting);
  await app.screenshot('search-focused-1180x820');
});

test("Polish's sign-out button leaves the account's e-mail whole", async () => {
  await switchLanguage(app.driver, 'Polski');
  const cut = () => run(
    "const email = document.querySelector('.chat-acct-email');" +
    'return [email.textContent, email.scrollWidth > email.clientWidth];');
  for (const size of [WIDE, NARROW]) {
    await resizeWindow(app.driver, size);
    if (size === NARROW) {
      await openDrawer(app.driver);
    }
    assert.deepEqual(await cut(), [DEMO.email, false], `at ${size.width}`);
    await app.screenshot(`account-polish-${size.width}x${size.height}`);
  }
  await closeDrawer(app.driver);
  await resizeWindow(app.driver, WIDE);
  await switchLanguage(app.driver, 'English');
});

// A relative source would be asked of the app's own scheme: only an http(s) image keeps its source
// (and the page's policy loads none from the network).
test('an image in an answer asks nothing of the app', async () => {
  await answerWith([
    { type: 'token', text: 'A diagram: ![diagram](img/diagram.png) and ' +
      '![remote](https://example.com/r.png)', sub: null },
    { type: 'done', input_tokens: 1, output_tokens: 1, request_id: 'req_img', decision: null,
      use_case: null },
  ]);
  await submitMessage(app.driver, 'a diagram please');
  await waitForReplyEnd(app.driver);
  const sources = await run(
    "const turns = document.querySelectorAll('.chat-turn.assistant .chat-msg');" +
    "return [...turns[turns.length - 1].querySelectorAll('img')].map((img) => img.getAttribute('src'));");
  assert.deepEqual(sources, [null, 'https://example.com/r.png']);
  // Once every image of the answer has loaded or failed, what they asked of the app was answered.
  await eventually(() => run(
    "const turns = document.querySelectorAll('.chat-turn.assistant .chat-msg');" +
    "return [...turns[turns.length - 1].querySelectorAll('img')].every((img) => img.complete);"),
  { message: 'an image of the answer is still loading' });
  assert.doesNotMatch(await app.log(), /app asset not served/);
});

// Last: the scripted answer stays open, as a streaming one does.
test('the streaming caret follows the last word', async () => {
  await answerWith([
    { type: 'token', text: 'A first paragraph of the answer.\n\nAnd the words so far', sub: null },
  ]);
  await submitMessage(app.driver, 'a streaming answer');
  await eventually(() => run("return document.querySelector('.chat-caret')"), {
    message: 'no streaming caret',
  });
  // The caret is drawn at the end of the last paragraph's line; the caret element takes no line.
  const placement = await run(`
    const turn = document.querySelector('.chat-turn:has(> .chat-caret)');
    const paragraphs = turn.querySelectorAll('.chat-msg p');
    const after = getComputedStyle(paragraphs[paragraphs.length - 1], '::after');
    const caret = turn.querySelector(':scope > .chat-caret').getBoundingClientRect();
    return [after.content, after.width, caret.height <= 1];`);
  assert.deepEqual(placement, ['""', '8px', true]);
  await screenshotBothSizes(app, 'caret');
});
