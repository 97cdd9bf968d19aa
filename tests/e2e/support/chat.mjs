// Steps of the chat page in the real window, as a member takes them, and what the page shows.
// Every step waits for what it needs (the page is built anew whenever a conversation opens), and
// finds elements by their place and class, never by text, so the steps work in every language.
//
//   await waitForOpenConversation(driver);            // after sign-in a new conversation opens
//   await renameConversation(driver, 'Trip notes');
//   assert.deepEqual(await sidebarTitles(driver), [...]);
//   const token = await createRunner(driver, 'build box');
//   await copyRunnerToken(driver);                    // resolves once the button reads "Copied"
//   assert.equal(await readClipboard(app.display), token);

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { By, Key } from 'selenium-webdriver';
import { eventually, first, settled } from './app.mjs';
import { submitCredentials } from './signin.mjs';

const PAGE_MS = 15_000;

// An element's text content. (WebDriver's visible text comes back empty for some elements that
// clip their text with an ellipsis, such as the top bar's title.)
async function contentOf(driver, element) {
  return driver.executeScript('return arguments[0].textContent', element);
}

// Replaces a field's text by typing: to its end, one Backspace per character, then `text`.
// (WebKitWebDriver drops a whole sendKeys that holds a Control chord such as Control+A.)
export async function replaceText(driver, input, text) {
  const length = (await input.getAttribute('value') ?? '').length;
  await input.sendKeys(Key.END, ...Array(length).fill(Key.BACK_SPACE));
  if (text) {
    await input.sendKeys(text);
  }
}

async function textOf(driver, css) {
  const element = await first(driver, css);
  return element ? contentOf(driver, element) : null;
}

// Clicks the first element matching `css` once it is there; a click on an element that has just
// been replaced is tried again on its successor.
export async function clickWhenThere(driver, css, { timeout = PAGE_MS } = {}) {
  await eventually(async () => {
    const element = await first(driver, css);
    if (!element) {
      return false;
    }
    await element.click();
    return true;
  }, { timeout, message: `nothing to click at ${css}` });
}

// The chat page has left its skeleton.
export async function waitForChat(driver, { timeout = PAGE_MS } = {}) {
  await eventually(() => first(driver, '.chat-grid'), {
    timeout,
    message: 'the chat page did not appear',
  });
}

// A conversation is open and its history has loaded; gives its top-bar title.
export async function waitForOpenConversation(driver, { timeout = PAGE_MS, title } = {}) {
  return eventually(async () => {
    const shown = await textOf(driver, '.chat-topbar-h');
    if (shown === null || (await first(driver, '.chat-main > .chat-loading'))) {
      return null;
    }
    return title === undefined || shown === title ? shown : null;
  }, { timeout, message: `no open conversation${title ? ` titled "${title}"` : ''}` });
}

export async function topBarTitle(driver) {
  return textOf(driver, '.chat-topbar-h');
}

// The sidebar's row titles in order, and its group headings.
export async function sidebarTitles(driver) {
  return driver.executeScript(
    "return [...document.querySelectorAll('.chat-conv-t')].map((e) => e.textContent)");
}

export async function sidebarGroups(driver) {
  return driver.executeScript(
    "return [...document.querySelectorAll('.chat-thread-label')].map((e) => e.textContent)");
}

export async function activeRowTitle(driver) {
  return textOf(driver, '.chat-conv.active .chat-conv-t');
}

// Waits until the sidebar's titles satisfy `check` (or equal it, given an array).
export async function waitForSidebar(driver, check, { timeout = 10_000 } = {}) {
  const test = Array.isArray(check)
    ? (titles) => JSON.stringify(titles) === JSON.stringify(check)
    : check;
  return eventually(async () => {
    const titles = await sidebarTitles(driver);
    return test(titles) ? titles : null;
  }, { timeout, message: `the sidebar did not come to ${check}` });
}

// The sidebar's row that shows `title`, once there is one.
export async function rowTitled(driver, title) {
  return eventually(async () => {
    for (const row of await driver.findElements(By.css('.chat-conv'))) {
      if ((await contentOf(driver, row)) === title) {
        return row;
      }
    }
    return null;
  }, { message: `no row titled "${title}"` });
}

// Clicks the row that shows `title` (through the drawer below the wide layout), whether or not its
// conversation's history then comes.
export async function clickRow(driver, title) {
  await eventually(async () => {
    const row = await rowTitled(driver, title);
    if (!(await row.isDisplayed())) {
      await openDrawer(driver);
    }
    await row.click();
    return true;
  }, { message: `no row titled "${title}" to click` });
}

// Opens the conversation whose row shows `title`; resolves once its history has loaded.
export async function openConversationByTitle(driver, title) {
  await clickRow(driver, title);
  return waitForOpenConversation(driver);
}

export async function openDrawer(driver) {
  await clickWhenThere(driver, '.chat-hamburger');
  await eventually(() => first(driver, '.chat-side.open'), { message: 'the drawer did not open' });
  // It slides in: what is measured or pictured next sees it in place.
  await eventually(async () => (await driver.executeScript(
    "return document.querySelector('.chat-side').getBoundingClientRect().left")) >= 0,
  { message: 'the drawer did not slide in' });
}

export async function closeDrawer(driver) {
  await clickWhenThere(driver, '.chat-backdrop.open');
  await eventually(async () => !(await first(driver, '.chat-side.open')), {
    message: 'the drawer did not close',
  });
}

// Whether `element` is still on the page (a page built anew replaces every element).
export async function stillShown(element) {
  try {
    await element.getTagName();
    return true;
  } catch {
    return false;
  }
}

// Resolves once the chat page now shown is another one than `grid` (the `.chat-grid` element of
// the page before): opening or leaving a conversation builds the page anew.
export async function waitForNewPage(driver, grid, { timeout = PAGE_MS } = {}) {
  await eventually(async () => !(await stillShown(grid)), {
    timeout, message: 'the chat page was not built anew',
  });
  await waitForChat(driver);
}

// The New button of the sidebar: resolves once the new conversation is open.
export async function newConversation(driver) {
  const grid = await eventually(() => first(driver, '.chat-grid'));
  await clickWhenThere(driver, '.chat-new-btn');
  await waitForNewPage(driver, grid);
  return waitForOpenConversation(driver);
}

// The open conversation's actions menu: opens it when closed, then clicks the item at `index`
// (0 Rename, 1 Make private, 2 Clear messages, 3 Delete conversation).
export const MenuItem = Object.freeze({ Rename: 0, MakePrivate: 1, Clear: 2, Delete: 3 });

export async function chooseMenuItem(driver, index) {
  if (!(await first(driver, '.chat-topbar-meta [role="menu"]'))) {
    await clickWhenThere(driver, '.chat-topbar-action');
  }
  const items = await eventually(async () => {
    const found = await driver.findElements(By.css('.chat-topbar-meta [role="menuitem"]'));
    return found.length === 4 ? found : null;
  }, { message: 'the actions menu did not open' });
  await items[index].click();
}

export async function menuItemTexts(driver) {
  return driver.executeScript(
    "return [...document.querySelectorAll('.chat-topbar-meta [role=\"menuitem\"]')]" +
      '.map((e) => e.textContent)');
}

export async function renameConversation(driver, title) {
  await chooseMenuItem(driver, MenuItem.Rename);
  const input = await eventually(() => first(driver, '.chat-title-input'), {
    message: 'no title field',
  });
  await replaceText(driver, input, title);
  await input.sendKeys(Key.ENTER);
  return waitForOpenConversation(driver, { title });
}

export async function makePrivate(driver) {
  await chooseMenuItem(driver, MenuItem.MakePrivate);
}

// Clear messages, confirmed; gives the notice's text and whether it reports success.
export async function clearMessages(driver) {
  await chooseMenuItem(driver, MenuItem.Clear);
  await chooseMenuItem(driver, MenuItem.Clear);
  const notice = await eventually(() => first(driver, '.chat-notice'), {
    message: 'no notice after clearing',
  });
  return {
    text: await contentOf(driver, notice),
    ok: (await notice.getAttribute('class')).includes(' ok'),
  };
}

// Delete conversation, confirmed; resolves once the chat page was built anew without it (that
// page opens a new conversation of its own).
export async function deleteConversation(driver) {
  const grid = await eventually(() => first(driver, '.chat-grid'));
  await chooseMenuItem(driver, MenuItem.Delete);
  await chooseMenuItem(driver, MenuItem.Delete);
  await waitForNewPage(driver, grid);
}

// Types into the sidebar's search box (replacing what it held).
export async function searchConversations(driver, text) {
  const input = await eventually(() => first(driver, '.chat-thread-search'), {
    message: 'no search box',
  });
  if (!(await input.isDisplayed())) {
    await openDrawer(driver);
  }
  await replaceText(driver, input, text);
}

// Chooses a language by its native name ("Polski", "English", ...) in the sidebar's footer.
export async function switchLanguage(driver, label) {
  const select = await eventually(() => first(driver, '.chat-lang .combo-trig'), {
    message: 'no language selector',
  });
  if (!(await select.isDisplayed())) {
    await openDrawer(driver);
  }
  await select.click();
  await eventually(async () => {
    for (const option of await driver.findElements(By.css('.chat-lang .combo-opt'))) {
      if ((await contentOf(driver, option)) === label) {
        await option.click();
        return true;
      }
    }
    return false;
  }, { message: `no language "${label}"` });
  await eventually(async () => (await select.getAttribute('value')) === label, {
    message: `the language did not become ${label}`,
  });
}

export async function sidebarHeading(driver) {
  return textOf(driver, '.chat-side-t');
}

// The runner panel: registers a runner under `name` and gives its install token.
export async function createRunner(driver, name) {
  await clickWhenThere(driver, '.chat-runner-connect');
  const input = await eventually(() => first(driver, '.chat-runner-form .cinput'), {
    message: 'no runner name field',
  });
  await input.sendKeys(name, Key.ENTER);
  const code = await eventually(() => first(driver, '.chat-token-code'), {
    message: 'no install token appeared',
  });
  return contentOf(driver, code);
}

export async function runnerStatus(driver) {
  return textOf(driver, '.chat-runner-h .chat-pill');
}

// Clicks the token's copy button; resolves with the button's text once it changed (it reads
// "Copied" only after the copy worked), or throws when it never did.
export async function copyRunnerToken(driver, { timeout = 5_000 } = {}) {
  const button = await eventually(() => first(driver, '.chat-token-row .btn-c'), {
    message: 'no copy button',
  });
  const before = await contentOf(driver, button);
  await button.click();
  return eventually(async () => {
    const now = await contentOf(driver, button);
    return now !== before ? now : null;
  }, { timeout, interval: 50, message: 'the copy button never reported a copy' });
}

export async function finishRunnerToken(driver) {
  await clickWhenThere(driver, '.chat-token-done');
}

// The text on the display's CLIPBOARD selection (xclip asks its owner, the program).
export async function readClipboard(display) {
  const { stdout } = await promisify(execFile)('xclip', ['-o', '-selection', 'clipboard'], {
    env: { ...process.env, DISPLAY: display },
    timeout: 5_000,
  });
  return stdout;
}

export const WIDE = Object.freeze({ width: 1180, height: 820 });
export const NARROW = Object.freeze({ width: 960, height: 640 });

// Resizes the window and waits until the layout has settled (the sidebar slides when it becomes
// a drawer).
export async function resizeWindow(driver, size) {
  await driver.manage().window().setRect(size);
  await eventually(async () => {
    const inner = await driver.executeScript('return [innerWidth, innerHeight]');
    return inner[0] === size.width && inner[1] === size.height;
  }, { message: `the window did not become ${size.width} x ${size.height}` });
  await settled(driver);
}

// Screenshots of the screen at 1180 x 820 and at 960 x 640 (and, with `drawer`, of the narrow
// window with its drawer open), named "<name>-<width>x<height>[-drawer]"; the window ends wide.
// `prepare` runs at each size before its screenshot (to scroll what should show into view).
export async function screenshotBothSizes(app, name, { drawer = false, prepare } = {}) {
  await prepare?.();
  await app.screenshot(`${name}-1180x820`);
  await resizeWindow(app.driver, NARROW);
  await prepare?.();
  await app.screenshot(`${name}-960x640`);
  if (drawer) {
    await openDrawer(app.driver);
    await app.screenshot(`${name}-960x640-drawer`);
    await closeDrawer(app.driver);
  }
  await resizeWindow(app.driver, WIDE);
}

// Scrolls the transcript to its end, or to the last element that `css` selects.
export async function scrollTranscript(driver, css) {
  await driver.executeScript(
    "const t = document.getElementById('chat-transcript'); t.scrollTop = t.scrollHeight;" +
      'if (arguments[0]) { const found = document.querySelectorAll(arguments[0]);' +
      "  found[found.length - 1].scrollIntoView({ block: 'start' }); }",
    css ?? null);
}

// ---- The open conversation: composer, answers and approvals

// The composer's field once it takes input (it is locked while a reply is pending).
export async function composerField(driver, { timeout = PAGE_MS } = {}) {
  return eventually(async () => {
    const field = await first(driver, '#chat-input');
    return field && (await field.isEnabled()) ? field : null;
  }, { timeout, message: 'the composer does not take input' });
}

// Signs in on the sign-in form; resolves once the conversation that signing in opens takes input.
export async function signInToNewConversation(driver, credentials) {
  await submitCredentials(driver, credentials);
  await waitForOpenConversation(driver);
  await composerField(driver);
}

// Types `text` into the composer key by key, as a member does, and gives the field.
export async function typeMessage(driver, text) {
  const field = await composerField(driver);
  await field.sendKeys(text);
  return field;
}

async function memberTurnCount(driver) {
  return driver.executeScript("return document.querySelectorAll('.chat-turn.user').length");
}

// Types `text` and presses Enter; resolves once the member's turn shows (the reply is pending
// from then on).
export async function submitMessage(driver, text) {
  const before = await memberTurnCount(driver);
  const field = await typeMessage(driver, text);
  await field.sendKeys(Key.ENTER);
  await eventually(async () => (await memberTurnCount(driver)) > before, {
    message: `"${text}" did not become the member's turn`,
  });
}

// Resolves once no reply is pending: the composer takes input again.
export async function waitForReplyEnd(driver, { timeout = 60_000 } = {}) {
  await composerField(driver, { timeout });
}

// Sends `text` and waits until its reply has ended.
export async function sendMessage(driver, text) {
  await submitMessage(driver, text);
  await waitForReplyEnd(driver);
}

// The texts of the member's turns, in order.
export async function memberTurns(driver) {
  return driver.executeScript("return [...document.querySelectorAll('.chat-turn.user .chat-msg')]" +
    '.map((e) => e.textContent)');
}

// The last answer's turn.
export async function lastAnswer(driver) {
  const turns = await driver.findElements(By.css('.chat-turn.assistant:not(.chat-typing-row)'));
  return turns[turns.length - 1];
}

// The approval card's tool, once a card shows one.
export async function approvalCardTool(driver, { timeout = PAGE_MS } = {}) {
  return eventually(() => textOf(driver, '.chat-chamber .chat-chamber-cmd'), {
    timeout,
    message: 'no approval card',
  });
}

// Resolves once the approval card's buttons take clicks: a newly shown approval ignores them for
// a moment (its actions carry "data-arming" meanwhile), as a member takes a moment to read it.
export async function waitForArmedApproval(driver, { timeout = PAGE_MS } = {}) {
  await eventually(() => first(driver, '.chat-chamber-actions:not([data-arming])'), {
    timeout,
    message: 'the approval card never took clicks',
  });
}

// Approve (or Deny) on the approval card, once it takes clicks.
export async function decideApproval(driver, approve) {
  await waitForArmedApproval(driver);
  await clickWhenThere(driver, approve ? '.chat-chamber .btn-c.pri' : '.chat-chamber .btn-c:not(.pri)');
}
