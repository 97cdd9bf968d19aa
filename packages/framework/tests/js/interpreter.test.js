// interpreter.js under jsdom: edits, event delegation with preventDefault rules, eval channels.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { JSDOM } = require("jsdom");

const source = fs.readFileSync(path.join(__dirname, "../../assets/interpreter.js"), "utf8");

function page() {
  const dom = new JSDOM('<!doctype html><html><head></head><body><div id="main"></div></body></html>', {
    runScripts: "outside-only",
  });
  const posted = [];
  const acks = [];
  const all = []; // both, in the order they went
  const receive = (t) => {
    const message = JSON.parse(t);
    (message.t === "ack" ? acks : posted).push(message);
    all.push(message);
  };
  dom.window.webkit = { messageHandlers: { trelm: { postMessage: receive } } };
  dom.window.eval(source);
  let batch = 0;
  const send = (edits) => dom.window.trelmReceive(JSON.stringify({ t: "edits", n: ++batch, e: edits }));
  return { window: dom.window, document: dom.window.document, posted, acks, all, send };
}

// Dispatches a keydown at `element`; gives whether the page prevented its default action.
function pressKey(window, element, init) {
  const e = new window.KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  element.dispatchEvent(e);
  return e.defaultPrevented;
}

test("edits build, change, move and remove nodes", () => {
  const { document, send } = page();
  send([
    ["c", 3, "ul"], ["c", 4, "li"], ["ct", 5, "a"], ["i", 4, 5, 0],
    ["c", 6, "li"], ["ct", 7, "<b>b</b>"], ["i", 6, 7, 0],
    ["i", 3, 4, 0], ["i", 3, 6, 0], ["a", 3, "class", "list"], ["i", 1, 3, 0],
  ]);
  const main = document.getElementById("main");
  assert.strictEqual(main.innerHTML, '<ul class="list"><li>a</li><li>&lt;b&gt;b&lt;/b&gt;</li></ul>');
  send([["i", 3, 6, 4], ["t", 5, "A"], ["ra", 3, "class"]]);
  assert.strictEqual(main.innerHTML, "<ul><li>&lt;b&gt;b&lt;/b&gt;</li><li>A</li></ul>");
  send([["r", 4]]);
  assert.strictEqual(main.innerHTML, "<ul><li>&lt;b&gt;b&lt;/b&gt;</li></ul>");
});

test("svg elements live in the svg namespace and keep attribute case", () => {
  const { document, send } = page();
  send([["cs", 3, "svg"], ["a", 3, "viewBox", "0 0 24 24"], ["cs", 4, "path"], ["i", 3, 4, 0], ["i", 1, 3, 0]]);
  const svg = document.querySelector("svg");
  assert.strictEqual(svg.namespaceURI, "http://www.w3.org/2000/svg");
  assert.strictEqual(svg.getAttribute("viewBox"), "0 0 24 24");
  assert.strictEqual(svg.firstChild.namespaceURI, "http://www.w3.org/2000/svg");
});

test("a controlled value is written only when it differs", () => {
  const { document, send } = page();
  send([["c", 3, "input"], ["i", 1, 3, 0], ["v", 3, "abc", 0]]);
  const input = document.querySelector("input");
  assert.strictEqual(input.value, "abc");
  input.setSelectionRange(1, 1);
  send([["v", 3, "abc", 0]]);
  assert.strictEqual(input.selectionStart, 1); // untouched: the caret stays
  send([["v", 3, "", 0]]);
  assert.strictEqual(input.value, "");
});

test("a controlled value never overwrites newer typing or a composition", () => {
  const { window, document, posted, send } = page();
  send([["c", 3, "input"], ["i", 1, 3, 0], ["l", 3, "input"], ["v", 3, "", 0]]);
  const input = document.querySelector("input");
  const type = (value) => {
    input.value = value;
    input.dispatchEvent(new window.Event("input", { bubbles: true }));
  };
  type("a");
  type("ab");
  assert.deepStrictEqual(posted.map((m) => [m.s, m.tg, m.data.value]), [[1, 3, "a"], [2, 3, "ab"]]);
  send([["v", 3, "A", 1]]); // answers the first keystroke only: the field keeps "ab"
  assert.strictEqual(input.value, "ab");
  send([["v", 3, "AB", 2]]);
  assert.strictEqual(input.value, "AB");

  input.dispatchEvent(new window.CompositionEvent("compositionstart", { bubbles: true }));
  send([["v", 3, "X", 2]]);
  assert.strictEqual(input.value, "AB");
  input.dispatchEvent(new window.CompositionEvent("compositionend", { bubbles: true }));
  send([["v", 3, "X", 2]]);
  assert.strictEqual(input.value, "X");
});

const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test("text grows by appending, and every batch is acknowledged even when an edit fails", async () => {
  const { document, acks, send } = page();
  send([["c", 3, "p"], ["ct", 4, "Hel"], ["i", 3, 4, 0], ["i", 1, 3, 0]]);
  await settle(50);
  send([["ta", 4, "lo, "], ["ta", 4, "wörld"]]);
  assert.strictEqual(document.querySelector("p").textContent, "Hello, wörld");
  await settle(50);
  assert.throws(() => send([["t", 99, "no such node"]]));
  await settle(50);
  assert.deepStrictEqual(acks, [{ t: "ack", n: 1 }, { t: "ack", n: 2 }, { t: "ack", n: 3 }]);
});

test("batches that follow each other are acknowledged at a pace, and at once when the member acts", async () => {
  const { window, document, all, send } = page();
  const pace = (ms) => window.trelmReceive(JSON.stringify({ t: "pace", ms: ms }));
  pace(50);
  send([["c", 3, "input"], ["i", 1, 3, 0], ["l", 3, "input"]]);
  assert.deepStrictEqual(all, [{ t: "ack", n: 1 }]);

  // A streamed token right after: applied now, acknowledged a little later.
  send([["a", 3, "data-x", "1"]]);
  assert.strictEqual(document.querySelector("input").getAttribute("data-x"), "1");
  assert.deepStrictEqual(all.slice(1), []);
  await settle(80);
  assert.deepStrictEqual(all.slice(1), [{ t: "ack", n: 2 }]);

  // Typing while a batch waits: the acknowledgement goes first, then the input, with no wait.
  send([["a", 3, "data-x", "2"]]);
  const input = document.querySelector("input");
  input.value = "h";
  input.dispatchEvent(new window.Event("input", { bubbles: true }));
  assert.deepStrictEqual(all.slice(2).map((m) => m.t + (m.n || "")), ["ack3", "event"]);
  await settle(80);
  assert.strictEqual(all.length, 4); // nothing more went

  // Without a pace (zero, or a value that is no pace) every batch is acknowledged at once.
  for (const none of [0, -5, "50", null]) {
    pace(none);
    const from = all.length;
    send([["a", 3, "data-x", "3"]]);
    send([["a", 3, "data-x", "4"]]);
    assert.deepStrictEqual(all.slice(from).map((m) => m.t), ["ack", "ack"], JSON.stringify(none));
  }
});

test("markup is replaced without walking it, and children it replaces are forgotten", () => {
  const { document, send } = page();
  send([["c", 3, "div"], ["h", 3, "<p>one</p>"], ["i", 1, 3, 0]]);
  const block = document.querySelector("#main div");
  let walked = 0;
  const firstChild = Object.getOwnPropertyDescriptor(window_proto(block), "firstChild").get;
  Object.defineProperty(block, "firstChild", {
    get() {
      walked++;
      return firstChild.call(this);
    },
  });
  send([["h", 3, "<p>one</p><p>two</p>"]]);
  assert.strictEqual(walked, 0);
  assert.strictEqual(block.textContent, "onetwo");

  // Children the program gave an element are forgotten when markup replaces them.
  send([["c", 5, "ul"], ["c", 6, "li"], ["i", 5, 6, 0], ["i", 1, 5, 0], ["h", 5, "<b>x</b>"]]);
  send([["r", 6]]); // already gone from the page and from the interpreter: nothing happens
  assert.strictEqual(document.querySelector("ul").innerHTML, "<b>x</b>");
});

function window_proto(node) {
  let proto = Object.getPrototypeOf(node);
  while (proto && !Object.getOwnPropertyDescriptor(proto, "firstChild")) proto = Object.getPrototypeOf(proto);
  return proto;
}

test("inline scripts and inner html", () => {
  const { document, send } = page();
  send([["c", 3, "div"], ["h", 3, "<em>x</em>"], ["i", 1, 3, 0], ["c", 4, "meta"], ["a", 4, "name", "n"], ["i", 2, 4, 0]]);
  assert.strictEqual(document.querySelector("#main em").textContent, "x");
  assert.strictEqual(document.head.querySelector("meta").getAttribute("name"), "n");
});

test("a key rule that reports only what it prevents posts nothing for other keys", () => {
  const { window, document, posted, send } = page();
  send([["c", 3, "textarea"], ["i", 1, 3, 0], ["l", 3, "keydown", 2, ["Enter"], "n", "p"]]);
  const area = document.querySelector("textarea");
  const key = (init) => pressKey(window, area, init);
  assert.strictEqual(key({ key: "a" }), false);
  assert.strictEqual(key({ key: "Enter", shiftKey: true }), false);
  assert.strictEqual(key({ key: "Enter", isComposing: true }), false);
  assert.deepStrictEqual(posted, []);
  assert.strictEqual(key({ key: "Enter" }), true);
  assert.deepStrictEqual(posted.map((m) => m.data.key), ["Enter"]);
});

test("a key that holds its field keeps typing out until a batch answers it", () => {
  const { window, document, posted, send } = page();
  send([["c", 3, "textarea"], ["i", 1, 3, 0], ["l", 3, "keydown", 2, ["Enter"], "n", "ph"]]);
  const area = document.querySelector("textarea");
  const key = (init) => pressKey(window, area, init);
  assert.strictEqual(key({ key: "Enter", shiftKey: true }), false);
  assert.strictEqual(area.readOnly, false);
  assert.strictEqual(key({ key: "Enter" }), true);
  assert.strictEqual(area.readOnly, true);
  const number = posted[0].s;
  assert.ok(number > 0);
  assert.strictEqual(posted[0].tg, undefined);
  // A batch that does not answer it (sent before the program handled the key) keeps the hold.
  send([["v", 3, "", 0]]);
  assert.strictEqual(area.readOnly, true);
  window.trelmReceive(JSON.stringify({ t: "edits", n: 99, s: number, e: [] }));
  assert.strictEqual(area.readOnly, false);

  // The program's own "readonly", set or removed while the field is held, is what the release
  // leaves; the hold lasts until its answer either way.
  for (const [edit, after] of [[["a", 3, "readonly", ""], true], [["ra", 3, "readonly"], false]]) {
    assert.strictEqual(key({ key: "Enter" }), true);
    send([edit]);
    assert.strictEqual(area.readOnly, true);
    window.trelmReceive(JSON.stringify({ t: "edits", n: 99, s: posted.at(-1).s, e: [] }));
    assert.strictEqual(area.readOnly, after, JSON.stringify(edit));
  }
});

test("events are delegated with their data and preventDefault rules", () => {
  const { window, document, posted, send } = page();
  send([
    ["c", 3, "form"], ["c", 4, "textarea"], ["i", 3, 4, 0], ["i", 1, 3, 0],
    ["l", 3, "submit", 1], ["l", 3, "click"], ["l", 4, "click"],
    ["l", 4, "keydown", 2, ["Enter"], "n"], ["l", 4, "input"],
  ]);
  const area = document.querySelector("textarea");
  const key = (init) => pressKey(window, area, init);
  const cases = [
    [{ key: "Enter" }, true],
    [{ key: "Enter", shiftKey: true }, false],
    [{ key: "Enter", isComposing: true }, false],
    [{ key: "a" }, false],
  ];
  for (const [init, expected] of cases) assert.strictEqual(key(init), expected, JSON.stringify(init));
  assert.deepStrictEqual(posted[0], { t: "event", id: 4, name: "keydown", data: { key: "Enter", shiftKey: false, isComposing: false } });

  posted.length = 0;
  area.click(); // bubbles to the form's listener too
  assert.deepStrictEqual(posted.map((m) => m.id), [4, 3]);

  posted.length = 0;
  area.value = "hi";
  area.dispatchEvent(new window.Event("input", { bubbles: true }));
  assert.deepStrictEqual(posted, [{ t: "event", id: 4, name: "input", data: { value: "hi" }, s: 1, tg: 4 }]);

  const submit = new window.Event("submit", { bubbles: true, cancelable: true });
  document.querySelector("form").dispatchEvent(submit);
  assert.strictEqual(submit.defaultPrevented, true);

  send([["u", 4, "click"]]);
  posted.length = 0;
  area.click();
  assert.deepStrictEqual(posted.map((m) => m.id), [3]);
});

test("an element that ignores clicks for a while is marked, then takes them", async () => {
  const { document, posted, send } = page();
  send([
    ["c", 3, "div"], ["a", 3, "data-trelm-arm", "40"], ["c", 4, "button"], ["i", 3, 4, 0],
    ["i", 1, 3, 0], ["l", 4, "click"], ["l", 4, "mousedown"],
  ]);
  const button = document.querySelector("button");
  assert.ok(document.querySelector("[data-trelm-arm]").hasAttribute("data-arming"));
  button.dispatchEvent(new document.defaultView.MouseEvent("mousedown", { bubbles: true }));
  button.click();
  assert.deepStrictEqual(posted, []);
  await new Promise((resolve) => setTimeout(resolve, 60));
  assert.ok(!document.querySelector("[data-trelm-arm]").hasAttribute("data-arming"));
  button.click();
  assert.deepStrictEqual(posted.map((m) => [m.id, m.name]), [[4, "click"]]);
  // Setting the attribute again (a later render) does not start the wait afresh.
  send([["a", 3, "data-trelm-arm", "40"]]);
  button.click();
  assert.strictEqual(posted.length, 2);
});

test("eval channels exchange messages and close", async () => {
  const { window, posted } = page();
  const ch = window.trelmChannel(7);
  const got = ch.recv();
  window.trelmReceive(JSON.stringify({ t: "ch", c: 7, m: { challenge: "x" } }));
  assert.deepStrictEqual(JSON.parse(JSON.stringify(await got)), { challenge: "x" });
  ch.send({ ok: 1 });
  ch.fail(new window.Error("boom"));
  assert.deepStrictEqual(posted, [{ t: "ch", c: 7, m: { ok: 1 } }, { t: "chErr", c: 7, error: "Error: boom" }]);
  window.trelmReceive(JSON.stringify({ t: "chClose", c: 7 }));
  ch.send({ late: true });
  assert.strictEqual(posted.length, 2);
});
