// The chat's edges in the real window: a message sent while a slow history loads (held back by
// the stand-in past the time a message may wait for the socket) waits for it on the open socket
// and gets its answer; a second
// member signed in after the first, in both orders, lands on a chat of their own; and with the
// service's texts made long (the organisation's name, the account's e-mail, knowledge documents'
// names) every control of the sidebar and the composer stays within reach at 1180 x 820, at
// 960 x 640 and with the drawer open. Screenshots of each state at both sizes
// (`chat-edges-N-<state>-<size>.png`).

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { eventually, first, launchApp, throughout } from './support/app.mjs';
import {
  clickRow,
  clickWhenThere,
  closeDrawer,
  lastAnswer,
  memberTurns,
  NARROW,
  openConversationByTitle,
  openDrawer,
  resizeWindow,
  screenshotBothSizes,
  sidebarTitles,
  submitMessage,
  switchLanguage,
  waitForOpenConversation,
  waitForReplyEnd,
  WIDE,
} from './support/chat.mjs';
import { startFakeService } from './support/fake-service.mjs';
import {
  signedInEmail,
  signOut,
  submitCredentials,
  toggleCreateAccount,
} from './support/signin.mjs';

const DEMO = { email: 'demo@trelm.test', password: 'trelm-demo' };
const NEWCOMER = { email: 'newcomer@edges.test', password: 'a-newcomer-1' };
const HANDBOOK = 'Summarise the employee handbook';
const MESSAGES_ROUTE = '/api/chat/conversations/messages';
// How long a member's message may wait for a socket that cannot take it, and the time the page
// takes at most to show what it does when that wait runs out.
const DELIVERY_WAIT_MS = 8_000;
const SHOWN_MS = 1_500;

let service;
let app;

const run = (script, ...args) => app.driver.executeScript(script, ...args);

before(async () => {
  service = await startFakeService({ name: 'chat-edges-service' });
  app = await launchApp({ name: 'chat-edges' });
  await submitCredentials(app.driver, DEMO);
  await waitForOpenConversation(app.driver);
});

after(async () => {
  await app?.close();
  await service?.stop();
});

function turnErrors() {
  return run("return [...document.querySelectorAll('.chat-turn-err')].map((e) => e.textContent)");
}

test('a message sent while a slow history loads waits for it, and its answer streams', async () => {
  await service.hold({ path: MESSAGES_ROUTE });
  await clickRow(app.driver, HANDBOOK);
  await eventually(() => first(app.driver, '.chat-main > .chat-loading'), {
    message: '"Loading messages…" did not show',
  });
  await service.waitUntilHeld({ path: MESSAGES_ROUTE });
  const text = 'What does the handbook say about holidays?';
  await submitMessage(app.driver, text);

  // Had the delivery wait applied to a message that waits only for the history, it would have
  // begun by now (the page shows the member's turn) and the page would show it ran out within
  // DELIVERY_WAIT_MS: the text given back, "connection lost". It goes on waiting instead.
  const stillWaiting = async () =>
    Boolean(await first(app.driver, '.chat-main > .chat-loading')) &&
    (await turnErrors()).length === 0 &&
    (await memberTurns(app.driver)).at(-1) === text &&
    !(await (await first(app.driver, '#chat-input')).isEnabled());
  await throughout(stillWaiting, DELIVERY_WAIT_MS + SHOWN_MS, {
    message: 'the message did not wait for the history',
  });
  assert.equal(await service.release({ path: MESSAGES_ROUTE }), 1);

  await waitForReplyEnd(app.driver);
  assert.deepEqual(await turnErrors(), []);
  assert.deepEqual(await memberTurns(app.driver),
    ['Summarise the employee handbook in five bullet points.', text]);
  const answer = await lastAnswer(app.driver);
  assert.ok((await answer.getAttribute('textContent')).trim().length > 0, 'the answer is empty');
  const sent = (await service.chatFrames()).filter((frame) => frame.includes(text));
  assert.equal(sent.length, 1, `the message went out ${sent.length} times`);
  assert.equal(await first(app.driver, '#chat-input').then((f) => f.getAttribute('value')), '');
  await screenshotBothSizes(app, 'slow-history-answered');
});

// What a member's own chat shows: their e-mail, a conversation of theirs open without an error,
// models to pick from, and their runner online.
async function assertOwnChat(email) {
  assert.equal(await signedInEmail(app.driver), email);
  await waitForOpenConversation(app.driver);
  assert.deepEqual(await turnErrors(), []);
  assert.equal(await first(app.driver, '.chat-side-err'), undefined);
  await clickWhenThere(app.driver, '.chat-mp-trigger');
  const cards = await eventually(async () => {
    const found = await app.driver.findElements(By.css('.chat-mp-card'));
    return found.length ? found : null;
  }, { message: 'the model picker offers no model' });
  assert.ok(cards.length > 0);
  await clickWhenThere(app.driver, '.chat-mp-trigger');
  await eventually(() => first(app.driver, '.chat-topbar-meta .chat-pill.on'), {
    timeout: 20_000,
    message: 'the runner did not show online',
  });
}

test('a second member after the first, in both orders, gets a chat of their own', async () => {
  const demoTitles = await sidebarTitles(app.driver);
  assert.ok(demoTitles.includes(HANDBOOK));

  // The demo account, then a new account.
  await signOut(app.driver);
  await toggleCreateAccount(app.driver);
  await submitCredentials(app.driver, NEWCOMER);
  await assertOwnChat(NEWCOMER.email);
  assert.deepEqual(await sidebarTitles(app.driver), ['New chat']);
  await screenshotBothSizes(app, 'second-member-newcomer');

  // The new account, then the demo account.
  await signOut(app.driver);
  await submitCredentials(app.driver, DEMO);
  await assertOwnChat(DEMO.email);
  const titles = await sidebarTitles(app.driver);
  assert.ok(titles.includes(HANDBOOK), `the demo's own list is not shown: ${titles}`);
  assert.ok(titles.length > demoTitles.length, 'no conversation was created for the demo');
  await screenshotBothSizes(app, 'second-member-demo-again');
});

// ---- Long service texts

const LONG_ORG = Array(60).fill('Federal Ministry of Extremely Long Organisation Names').join(' ');
const LONG_EMAIL = `${'firstname.middlename.lastname.'.repeat(12)}x@${'department.'.repeat(20)}test`;
const LONG_DOC = `Quarterly-results-${'and-appendices-'.repeat(40)}final.pdf`;

// The controls a member must be able to reach: the sidebar's (when it shows) and the composer's.
const SIDEBAR_CONTROLS = {
  'New': '.chat-new-btn',
  'search': '.chat-thread-search',
  'knowledge': '.chat-knowledge-toggle',
  'runner': '.chat-runner-connect',
  'Console': '.chat-acct-actions a',
  'Sign out': '.chat-acct-actions button',
  'language': '.chat-lang .combo-trig',
};
const COMPOSER_CONTROLS = { 'message field': '#chat-input', 'Send': '.chat-send' };

// Why each control is out of reach (none when all can be reached): a control must show, lie
// inside the window and inside every box around it that clips without letting the member scroll
// (a box that scrolls is scrolled to it, as the member would), and not lie under anything else.
function unreachable(controls) {
  return run(`
    const faults = [];
    for (const [label, css] of Object.entries(arguments[0])) {
      const el = document.querySelector(css);
      if (!el) { faults.push(label + ': missing'); continue; }
      for (let box = el.parentElement; box; box = box.parentElement) {
        const style = getComputedStyle(box);
        if (style.overflowY === 'visible' && style.overflowX === 'visible') continue;
        const outer = box.getBoundingClientRect();
        const inner = el.getBoundingClientRect();
        const inside = inner.top >= outer.top - 1 && inner.bottom <= outer.bottom + 1;
        if (inside) continue;
        if (/auto|scroll/.test(style.overflowY) && box.scrollHeight > box.clientHeight) {
          box.scrollTop += inner.top - outer.top - (outer.height - inner.height) / 2;
          continue;
        }
        faults.push(label + ': clipped by ' + box.tagName.toLowerCase() + '.' +
          [...box.classList].join('.'));
        break;
      }
      const rect = el.getBoundingClientRect();
      const x = rect.left + rect.width / 2;
      const y = rect.top + rect.height / 2;
      if (rect.width === 0 || rect.height === 0) {
        faults.push(label + ': not shown');
      } else if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) {
        faults.push(label + ': outside the window at ' + Math.round(x) + ',' + Math.round(y));
      } else {
        const hit = document.elementFromPoint(x, y);
        if (!hit || !(hit === el || el.contains(hit) || hit.contains(el))) {
          faults.push(label + ': under ' + (hit ? hit.tagName.toLowerCase() + '.' +
            [...hit.classList].join('.') : 'nothing'));
        }
      }
    }
    return faults;`, controls);
}

// How the sidebar's parts fit: the account block's height, the list's, the knowledge status's
// lines, and whether the runner pill's text ends in an ellipsis where it is cut.
function sidebarLayout() {
  return run(`
    const height = (css) => Math.round(document.querySelector(css).getBoundingClientRect().height);
    const status = document.querySelector('.chat-knowledge-status');
    const statusLines = status ? Math.round(status.getBoundingClientRect().height /
      parseFloat(getComputedStyle(status).fontSize)) : 0;
    const pillText = document.querySelector('.chat-runner-h .chat-pill-t');
    const pill = pillText ? getComputedStyle(pillText) : null;
    return {
      account: height('.chat-acct'),
      list: height('.chat-list'),
      statusLines,
      pillCut: pillText ? pillText.scrollWidth > pillText.clientWidth : null,
      pillEllipsis: pill ? pill.textOverflow === 'ellipsis' && pill.overflowX === 'hidden' : false,
      orgTitle: document.querySelector('.chat-acct-org').getAttribute('title'),
      emailTitle: document.querySelector('.chat-acct-email').getAttribute('title'),
    };`);
}

// Every control reachable at 1180 x 820, at 960 x 640 (the composer's) and there with the drawer
// open (the sidebar's); gives the faults found, each with its size.
async function unreachableAtBothSizes() {
  const faults = [];
  const note = (where, found) => faults.push(...found.map((fault) => `${where}: ${fault}`));
  await resizeWindow(app.driver, WIDE);
  note('1180', await unreachable({ ...SIDEBAR_CONTROLS, ...COMPOSER_CONTROLS }));
  await resizeWindow(app.driver, NARROW);
  note('960', await unreachable(COMPOSER_CONTROLS));
  await openDrawer(app.driver);
  note('960 drawer', await unreachable(SIDEBAR_CONTROLS));
  await closeDrawer(app.driver);
  await resizeWindow(app.driver, WIDE);
  return faults;
}

test('with long service texts every sidebar and composer control stays within reach', async () => {
  await service.control({
    op: 'append', email: DEMO.email, list: 'knowledge',
    records: [{ id: 'doc_long_name', name: LONG_DOC, bytes: 1, status: 'processing',
      created_at: '2025-01-02T10:00:00Z' }],
  });
  // No runner listed: the panel's pill says so, at its longest in Polish.
  await service.control({ op: 'fail', path: '/api/chat/runners/list', status: 503 });
  await service.control({
    op: 'account', email: DEMO.email, org_name: LONG_ORG, new_email: LONG_EMAIL,
  });
  await signOut(app.driver);
  await submitCredentials(app.driver, { email: LONG_EMAIL, password: DEMO.password });
  await waitForOpenConversation(app.driver);
  assert.equal(await signedInEmail(app.driver), LONG_EMAIL);
  await clickWhenThere(app.driver, '.chat-knowledge-toggle');
  await eventually(() => first(app.driver, '.chat-knowledge-row'));
  await screenshotBothSizes(app, 'long-account-texts', { drawer: true });
  assert.deepEqual(await unreachableAtBothSizes(), []);

  await switchLanguage(app.driver, 'Polski');
  await screenshotBothSizes(app, 'long-account-texts-polish', { drawer: true });

  for (const size of [WIDE, NARROW]) {
    await resizeWindow(app.driver, size);
    if (size === NARROW) {
      await openDrawer(app.driver);
    }
    const layout = await sidebarLayout();
    const where = `at ${size.width}`;
    // A few lines of each; the whole texts on hover.
    assert.ok(layout.account <= 150, `the account block is ${layout.account} px tall ${where}`);
    assert.equal(layout.orgTitle, LONG_ORG);
    assert.equal(layout.emailTitle, LONG_EMAIL);
    assert.ok(layout.list >= 80, `the conversation list is ${layout.list} px tall ${where}`);
    assert.equal(layout.statusLines <= 2, true, `the status takes ${layout.statusLines} lines ${where}`);
    assert.ok(layout.pillEllipsis, `the runner pill's text cannot end in an ellipsis ${where}`);
    if (size === NARROW) {
      await closeDrawer(app.driver);
    }
  }
  await resizeWindow(app.driver, WIDE);
  await switchLanguage(app.driver, 'English');
  await service.control({ op: 'clear' });
});
