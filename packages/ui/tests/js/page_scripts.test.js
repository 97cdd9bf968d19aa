// The UI's page scripts (assets/scripts) under jsdom, run as the page runs them and called by the
// names the program calls. jsdom lays nothing out, so each test says how tall the field's text is.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { JSDOM, VirtualConsole } = require("jsdom");

const scripts = path.join(__dirname, "../../assets/scripts");
const source = (name) => fs.readFileSync(path.join(scripts, name), "utf8");

const MIN_HEIGHT = 88; // the stylesheet's height of the field

// A page with the field, the search box and the transcript, running the named scripts. Errors
// the page raises outside a test's own calls (in a frame callback, a listener) are collected.
function page(...names) {
  const virtualConsole = new VirtualConsole();
  const errors = [];
  virtualConsole.on("jsdomError", (error) => errors.push(error.message));
  const dom = new JSDOM(
    '<!doctype html><html><head></head><body><input id="search">' +
      '<div id="chat-transcript"></div><textarea id="chat-input"></textarea></body></html>',
    { runScripts: "outside-only", pretendToBeVisual: true, url: "https://app.test/", virtualConsole }
  );
  const { window } = dom;
  for (const name of names) window.eval(source(name));
  return { window, document: window.document, errors };
}

const nextFrame = () => new Promise((resolve) => setTimeout(resolve, 50));

// The field as a browser lays it out: its box is the height the page set, or the stylesheet's;
// its scroll height is that of its text, at least the box. Writes of style.height are counted.
function laidOut(field) {
  const state = { text: MIN_HEIGHT, height: "", heightWrites: 0, measures: 0 };
  Object.defineProperty(field.style, "height", {
    get: () => state.height,
    set: (value) => {
      state.height = value;
      state.heightWrites++;
    },
  });
  Object.defineProperty(field, "clientHeight", {
    get: () => (state.height ? parseFloat(state.height) : MIN_HEIGHT),
  });
  Object.defineProperty(field, "scrollHeight", {
    get: () => {
      state.measures++;
      return Math.max(field.clientHeight, state.text);
    },
  });
  return state;
}

test("the field is as tall as its text, within the stylesheet's limits", () => {
  const { window, document } = page("composer.js");
  const field = document.getElementById("chat-input");
  const layout = laidOut(field);
  const fit = (value, textHeight) => {
    field.value = value;
    layout.text = textHeight;
    window.trelmComposer.fit(field);
    return layout.height;
  };
  const steps = [
    ["one line", 40, ""], // shorter than the field: the stylesheet's height
    ["one\ntwo\nthree\nfour", 120, "120px"],
    ["one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine", 260, "200px"], // scrolls from here
    ["one\ntwo\nthree", 100, "100px"], // lines gone: measured afresh
    ["one\ntwo\nthree and a line long enough to wrap", 124, "124px"],
    ["one\ntwo\nthree and a line long enough", 100, "100px"], // shorter: measured afresh
    ["", 20, ""], // emptied after a send
  ];
  for (const [value, textHeight, expected] of steps) {
    assert.strictEqual(fit(value, textHeight), expected, JSON.stringify(value));
  }
});

test("text that only grew is not measured afresh from the stylesheet's height", () => {
  const { window, document } = page("composer.js");
  const field = document.getElementById("chat-input");
  const layout = laidOut(field);
  field.value = "a\nb\nc\nd";
  layout.text = 120;
  window.trelmComposer.fit(field);
  assert.strictEqual(layout.heightWrites, 1);

  // A longer line: the field keeps its height and is written no more.
  field.value += " and more words on the last line";
  window.trelmComposer.fit(field);
  assert.strictEqual(layout.height, "120px");
  assert.strictEqual(layout.heightWrites, 1);

  // Longer with a line break fewer (a break replaced by spaces) is measured afresh: back to the
  // stylesheet's height, then as tall as the text.
  field.value = field.value.replace("\n", "  ");
  layout.text = 100;
  window.trelmComposer.fit(field);
  assert.deepStrictEqual([layout.height, layout.heightWrites], ["100px", 3]);
});

test("typing in the field fits it once a frame, whatever the number of keys", async () => {
  const { window, document, errors } = page("composer.js");
  const field = document.getElementById("chat-input");
  const search = document.getElementById("search");
  const layout = laidOut(field);
  const type = (target, value) => {
    target.value = value;
    target.dispatchEvent(new window.Event("input", { bubbles: true }));
  };
  for (const value of ["a", "a\n", "a\nb", "a\nb\n", "a\nb\nc"]) type(field, value);
  layout.text = 110;
  assert.strictEqual(layout.measures, 0); // nothing before the frame
  await nextFrame();
  assert.deepStrictEqual([layout.height, layout.measures], ["110px", 1]);

  type(search, "keys for the search box");
  await nextFrame();
  assert.strictEqual(layout.measures, 1);
  assert.deepStrictEqual(errors, []);
});

test("the script installs itself once however often the composer mounts", async () => {
  const { window, document } = page("composer.js");
  const installed = window.trelmComposer;
  window.eval(source("composer.js"));
  assert.strictEqual(window.trelmComposer, installed);
  const field = document.getElementById("chat-input");
  const layout = laidOut(field);
  field.value = "x";
  field.dispatchEvent(new window.Event("input", { bubbles: true }));
  await nextFrame();
  assert.strictEqual(layout.measures, 1); // one listener, not two
});

test("focus goes to the field unless the member is typing in another one", () => {
  const { window, document } = page("composer.js");
  const field = document.getElementById("chat-input");
  const editable = document.createElement("div");
  editable.contentEditable = "true";
  Object.defineProperty(editable, "isContentEditable", { value: true }); // jsdom does not say
  editable.tabIndex = 0;
  const button = document.createElement("button");
  document.body.append(editable, button);
  const cases = [
    [null, true],
    [button, true],
    [field, true],
    [document.getElementById("search"), false],
    [editable, false],
  ];
  for (const [active, focused] of cases) {
    field.blur();
    if (active) active.focus();
    window.trelmComposer.focus();
    assert.strictEqual(document.activeElement === field, focused, active ? active.outerHTML : "none");
  }
});

test("a text given back is fitted, has the caret after its end and the focus unless another field has it", () => {
  const { window, document } = page("composer.js");
  const field = document.getElementById("chat-input");
  const layout = laidOut(field);
  field.value = "the message\n\nthat could not go";
  field.setSelectionRange(0, 0);
  layout.text = 130;
  window.trelmComposer.takeBack();
  assert.strictEqual(layout.height, "130px");
  assert.deepStrictEqual([field.selectionStart, field.selectionEnd], [field.value.length, field.value.length]);
  assert.strictEqual(document.activeElement, field);

  // The member is typing a search: the keys stay there.
  const search = document.getElementById("search");
  search.focus();
  window.trelmComposer.takeBack();
  assert.strictEqual(document.activeElement, search);
});

test("after a send the transcript's end comes into view and the emptied field shrinks and keeps the focus", async () => {
  const { window, document } = page("transcript.js", "composer.js");
  const field = document.getElementById("chat-input");
  const transcript = document.getElementById("chat-transcript");
  Object.defineProperty(transcript, "scrollHeight", { value: 5000 });
  const layout = laidOut(field);
  field.value = "a\nb\nc\nd";
  layout.text = 120;
  window.trelmComposer.fit(field);
  document.getElementById("search").focus();

  field.value = "";
  layout.text = 20;
  window.trelmComposer.afterSend();
  assert.strictEqual(layout.height, "");
  assert.strictEqual(document.activeElement, field);
  assert.strictEqual(transcript.scrollTop, 0); // in the next frame, once laid out
  await nextFrame();
  assert.strictEqual(transcript.scrollTop, 5000);
});

test("the transcript scrolls to its end in the next frame", async () => {
  const { window, document } = page("transcript.js");
  const transcript = document.getElementById("chat-transcript");
  Object.defineProperty(transcript, "scrollHeight", { value: 900 });
  window.trelmTranscript.scrollToEnd();
  assert.strictEqual(transcript.scrollTop, 0);
  await nextFrame();
  assert.strictEqual(transcript.scrollTop, 900);
});

test("without a transcript or its script the calls still do the rest", () => {
  const { window, document } = page("transcript.js", "composer.js");
  document.getElementById("chat-transcript").remove();
  window.trelmTranscript.scrollToEnd();
  window.trelmComposer.afterSend();
  assert.strictEqual(document.activeElement, document.getElementById("chat-input"));

  const bare = page("composer.js"); // a composer without the transcript's script
  bare.window.trelmComposer.afterSend();
  assert.strictEqual(bare.document.activeElement, bare.document.getElementById("chat-input"));
});

test("the session flag marks the root element only when it is there and not empty", () => {
  const cases = [
    { flag: null, mark: null },
    { flag: "", mark: null },
    { flag: "present", mark: "1" },
  ];
  for (const { flag, mark } of cases) {
    const { window, document } = page();
    if (flag !== null) window.localStorage.setItem("trelm_session", flag);
    window.eval(source("session_restore.js"));
    assert.strictEqual(document.documentElement.getAttribute("data-trelm-session"), mark, JSON.stringify(flag));
  }
});

test("storage the page may not read leaves the root unmarked and raises nothing", () => {
  const { window, document } = page();
  Object.defineProperty(window, "localStorage", {
    get() {
      throw new window.DOMException("denied", "SecurityError");
    },
  });
  window.eval(source("session_restore.js"));
  assert.strictEqual(document.documentElement.hasAttribute("data-trelm-session"), false);
});
