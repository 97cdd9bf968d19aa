// The page side of the Trelm UI framework: applies edit batches to the DOM, delegates events back
// to the program (deciding preventDefault synchronously), and runs eval channels.
//
// The host calls window.trelmReceive(text) with each framework message (JSON text); this file
// sends with window.webkit.messageHandlers.trelm.postMessage(text). It uses no eval and no inline
// script, so it runs under a Content-Security-Policy that allows scripts by source and hash only.
(function () {
  "use strict";

  var SVG_NS = "http://www.w3.org/2000/svg";
  var nodes = new Map(); // id -> node
  var listeners = new Map(); // id -> Map(event name -> rule)
  var delegated = new Set(); // event names listened for on the document
  var channels = new Map(); // id -> channel
  var inputSeq = 0; // numbers input and change events and holding keys, newest last
  var heldFields = new Set(); // fields a key holds until the program has answered it

  function post(message) {
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (handlers && handlers.trelm) handlers.trelm.postMessage(JSON.stringify(message));
  }

  // The acknowledgement of a batch lets the program send its next one. While an answer streams,
  // batches would follow each other as fast as they go back and forth, each one a task of the
  // page's that repaints what it changed, and a page busy with them leaves the member's keys
  // waiting (the web view hands it one key at a time). So the program may set a pace (a "pace"
  // message): an acknowledgement then goes at most once every that many milliseconds (the next
  // batch carries everything written meanwhile), and at once when the member does something, so
  // that what answers them is never held back. Without one every batch is acknowledged at once: a
  // page that builds itself in a few rounds is not held back.
  var ackPaceMs = 0;
  var lastAckAt = -Infinity;
  var heldAck = 0; // the number of an applied batch not yet acknowledged
  var ackTimer = 0;

  function sendAck(n) {
    lastAckAt = performance.now();
    post({ t: "ack", n: n });
  }

  function releaseHeldAck() {
    if (ackTimer) clearTimeout(ackTimer);
    ackTimer = 0;
    if (!heldAck) return;
    var n = heldAck;
    heldAck = 0;
    sendAck(n);
  }

  function acknowledge(n) {
    var wait = lastAckAt + ackPaceMs - performance.now();
    if (wait <= 0) {
      sendAck(n);
      return;
    }
    heldAck = n;
    if (!ackTimer) ackTimer = setTimeout(releaseHeldAck, wait);
  }

  function setup() {
    nodes.set(1, document.getElementById("main"));
    nodes.set(2, document.head);
    nodes.get(1).__trelmKids = true;
    nodes.get(2).__trelmKids = true;
    // A controlled value is never written while an input method composes text in the field.
    document.addEventListener("compositionstart", function (event) {
      event.target.__trelmComposing = true;
    }, true);
    document.addEventListener("compositionend", function (event) {
      event.target.__trelmComposing = false;
    }, true);
  }

  // Only elements that were given children by the program ("i" edits) can hold registered nodes:
  // markup set with inner HTML never does, so it is not walked.
  function forget(node) {
    if (node.__trelmId !== undefined) {
      nodes.delete(node.__trelmId);
      listeners.delete(node.__trelmId);
    }
    if (!node.__trelmKids) return;
    for (var child = node.firstChild; child; child = child.nextSibling) forget(child);
  }

  function create(id, node) {
    node.__trelmId = id;
    nodes.set(id, node);
  }

  function prevents(rule, event) {
    if (rule === 1) return true;
    if (!rule || rule.keys === undefined) return false;
    if (event.isComposing) return false;
    if (rule.shift === "n" && event.shiftKey) return false;
    if (rule.shift === "h" && !event.shiftKey) return false;
    return rule.keys.indexOf(event.key) !== -1;
  }

  // Elements that ignore clicks for a while after they were created (the program's
  // ignore_clicks_for): the time until which they do, by the page's own clock.
  var ARM_ATTRIBUTE = "data-trelm-arm";

  function arm(node, value) {
    var ms = Number(value);
    if (!(ms > 0)) return;
    node.__trelmArmedAt = performance.now() + ms;
    node.setAttribute("data-arming", "");
    setTimeout(function () {
      node.removeAttribute("data-arming");
    }, ms);
  }

  function arming(target) {
    var now = performance.now();
    for (var node = target; node; node = node.parentNode) {
      if (node.__trelmArmedAt !== undefined && node.__trelmArmedAt > now) return true;
    }
    return false;
  }

  function isPointerActivation(name) {
    return name === "click" || name === "mousedown";
  }

  function isTyping(name) {
    return name === "input" || name === "change";
  }

  // A key whose handler will replace the field's value (Enter sends and empties the message)
  // holds the field until the program's answer to it is applied: keys typed meanwhile would land
  // in the value about to be replaced, and be taken with it. A read-only field takes no typing.
  function holdField(field, seq) {
    if (!("readOnly" in field)) return;
    if (!heldFields.has(field)) {
      field.__trelmWasReadOnly = field.readOnly;
      field.readOnly = true;
      heldFields.add(field);
    }
    field.__trelmHeld = seq;
  }

  // The program's own "readonly" on a held field is what the release gives back; until then the
  // field stays held.
  function keepHeld(node, attribute, present) {
    if (attribute !== "readonly" || !heldFields.has(node)) return;
    node.__trelmWasReadOnly = present;
    node.readOnly = true;
  }

  function releaseFields(answered) {
    heldFields.forEach(function (field) {
      if (field.__trelmHeld > answered) return;
      field.readOnly = field.__trelmWasReadOnly;
      heldFields.delete(field);
    });
  }

  function eventData(name, event) {
    var target = event.target || {};
    if (isTyping(name)) {
      return { value: target.value === undefined ? "" : String(target.value) };
    }
    if (name === "keydown") {
      return { key: event.key, shiftKey: !!event.shiftKey, isComposing: !!event.isComposing };
    }
    return {};
  }

  // One capturing listener per event name on the document; the event goes to every listening
  // element from the target outwards, as bubbling would.
  function delegate(name) {
    if (delegated.has(name)) return;
    delegated.add(name);
    document.addEventListener(
      name,
      function (event) {
        var data = null;
        var seq = 0;
        var target = event.target;
        if (isPointerActivation(name) && arming(target)) {
          event.preventDefault();
          event.stopPropagation();
          return;
        }
        for (var node = target; node; node = node.parentNode) {
          var id = node.__trelmId;
          var rules = id === undefined ? undefined : listeners.get(id);
          if (!rules || !rules.has(name)) continue;
          var rule = rules.get(name);
          var prevented = prevents(rule, event);
          if (prevented) event.preventDefault();
          // A key rule that reports only what it prevents leaves the other keys to the page.
          if (!prevented && rule && rule.only) continue;
          if (data === null) {
            data = eventData(name, event);
            // The program answers with the number of the newest input it had seen when it
            // rendered; typing after that in this field is newer than its value.
            if (isTyping(name) && target) seq = target.__trelmInput = ++inputSeq;
          }
          if (prevented && rule.hold && target && !seq) {
            seq = ++inputSeq;
            holdField(target, seq);
          }
          var message = { t: "event", id: id, name: name, data: data };
          if (seq) {
            message.s = seq;
            if (isTyping(name) && target.__trelmId !== undefined) message.tg = target.__trelmId;
          }
          releaseHeldAck();
          post(message);
        }
      },
      true
    );
  }

  function apply(edit) {
    var op = edit[0];
    var id = edit[1];
    var node;
    switch (op) {
      case "c":
        create(id, document.createElement(edit[2]));
        break;
      case "cs":
        create(id, document.createElementNS(SVG_NS, edit[2]));
        break;
      case "ct":
        create(id, document.createTextNode(edit[2]));
        break;
      case "t":
        nodes.get(id).data = edit[2];
        break;
      case "ta":
        nodes.get(id).appendData(edit[2]);
        break;
      case "a":
        node = nodes.get(id);
        node.setAttribute(edit[2], edit[3]);
        if (edit[2] === ARM_ATTRIBUTE && node.__trelmArmedAt === undefined) arm(node, edit[3]);
        keepHeld(node, edit[2], true);
        break;
      case "ra":
        node = nodes.get(id);
        node.removeAttribute(edit[2]);
        keepHeld(node, edit[2], false);
        break;
      case "v":
        node = nodes.get(id);
        if (node.__trelmComposing) break;
        if ((node.__trelmInput || 0) > edit[3]) break; // newer typing than the render saw
        if (node.value !== edit[2]) node.value = edit[2];
        break;
      case "h":
        node = nodes.get(id);
        if (node.__trelmKids) {
          for (var child = node.firstChild; child; child = child.nextSibling) forget(child);
          node.__trelmKids = false;
        }
        node.innerHTML = edit[2];
        break;
      case "i":
        var before = edit[3] === 0 ? null : nodes.get(edit[3]);
        node = nodes.get(id);
        node.__trelmKids = true;
        node.insertBefore(nodes.get(edit[2]), before);
        break;
      case "r":
        node = nodes.get(id);
        if (node) {
          forget(node);
          if (node.parentNode) node.parentNode.removeChild(node);
        }
        break;
      case "l":
        var rule =
          edit[3] === 1
            ? 1
            : edit[3] === 2
            ? {
                keys: edit[4],
                shift: edit[5],
                only: String(edit[6] || "").indexOf("p") !== -1,
                hold: String(edit[6] || "").indexOf("h") !== -1,
              }
            : 0;
        if (!listeners.has(id)) listeners.set(id, new Map());
        listeners.get(id).set(edit[2], rule);
        delegate(edit[2]);
        break;
      case "u":
        if (listeners.has(id)) listeners.get(id).delete(edit[2]);
        break;
      default:
        throw new Error("unknown edit " + op);
    }
  }

  function channel(id) {
    var existing = channels.get(id);
    if (existing) return existing;
    var queue = [];
    var waiting = [];
    var ch = {
      closed: false,
      send: function (value) {
        if (!ch.closed) post({ t: "ch", c: id, m: value === undefined ? null : value });
      },
      recv: function () {
        if (queue.length > 0) return Promise.resolve(queue.shift());
        return new Promise(function (resolve) {
          waiting.push(resolve);
        });
      },
      fail: function (error) {
        if (!ch.closed) post({ t: "chErr", c: id, error: String(error) });
      },
      deliver: function (value) {
        if (waiting.length > 0) waiting.shift()(value);
        else queue.push(value);
      },
    };
    channels.set(id, ch);
    return ch;
  }

  window.trelmChannel = channel;

  window.trelmReceive = function (text) {
    if (!nodes.has(1)) setup();
    var message = JSON.parse(text);
    if (message.t === "edits") {
      // The acknowledgement lets the program send its next batch: it goes even when an edit
      // fails, so that the program never waits for a page that gave up.
      try {
        for (var i = 0; i < message.e.length; i++) apply(message.e[i]);
      } finally {
        if (message.s) releaseFields(message.s);
        acknowledge(message.n);
      }
    } else if (message.t === "ch") {
      var open = channels.get(message.c);
      if (open) open.deliver(message.m);
    } else if (message.t === "pace") {
      ackPaceMs = typeof message.ms === "number" && message.ms > 0 ? message.ms : 0;
    } else if (message.t === "chClose") {
      var ch = channels.get(message.c);
      if (ch) ch.closed = true;
      channels.delete(message.c);
    }
  };
})();
