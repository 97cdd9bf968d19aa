// The message field's page side. An inline script of the document head, trusted by the hash of
// this file's text; it installs window.trelmComposer once per page however often the composer
// mounts, and the program calls it by name.
(function () {
  "use strict";
  if (window.trelmComposer) return;

  var FIELD_ID = "chat-input";
  var MAX_HEIGHT = 200; // px: the stylesheet's limit (its minimum is 88)

  function lineBreaks(text) {
    var count = 0;
    for (var at = text.indexOf("\n"); at !== -1; at = text.indexOf("\n", at + 1)) count++;
    return count;
  }

  // Keeps the field as tall as its text within the stylesheet's limits. Text that only grew can
  // only make the field taller, which needs no measuring beyond the layout the frame does anyway;
  // text that got shorter or lost lines is measured afresh from the stylesheet's height.
  function fit(field) {
    var text = field.value;
    var breaks = lineBreaks(text);
    if (text.length <= (field.__fitLength || 0) || breaks < (field.__fitLines || 0)) {
      field.style.height = "";
    }
    field.__fitLength = text.length;
    field.__fitLines = breaks;
    var height = Math.min(field.scrollHeight, MAX_HEIGHT);
    if (height > field.clientHeight) field.style.height = height + "px";
  }

  function isTextEntry(element) {
    return element.tagName === "INPUT" || element.tagName === "TEXTAREA" || element.isContentEditable;
  }

  // Focuses the field unless the member is typing in another one (the search box, a title being
  // renamed): keys meant there must not land in the message.
  function focus() {
    var field = document.getElementById(FIELD_ID);
    var active = document.activeElement;
    if (field && !(active && active !== field && isTextEntry(active))) field.focus();
  }

  // A text given back to the field: fitted as typing is, with the caret after its end. The field
  // was locked until the text came, so it takes the focus now (as focus() gives it).
  function takeBack() {
    var field = document.getElementById(FIELD_ID);
    if (!field) return;
    fit(field);
    focus();
    field.setSelectionRange(field.value.length, field.value.length);
  }

  // After a send: the transcript's end comes into view, the emptied field shrinks and keeps the
  // focus.
  function afterSend() {
    if (window.trelmTranscript) window.trelmTranscript.scrollToEnd();
    var field = document.getElementById(FIELD_ID);
    if (!field) return;
    fit(field);
    field.focus();
  }

  // Typing fits the field without asking the program, once a frame however many keys came.
  var due = null;
  document.addEventListener(
    "input",
    function (event) {
      var target = event.target;
      if (!target || target.id !== FIELD_ID || due) return;
      due = target;
      requestAnimationFrame(function () {
        var field = due;
        due = null;
        fit(field);
      });
    },
    true
  );

  window.trelmComposer = { fit: fit, focus: focus, takeBack: takeBack, afterSend: afterSend };
})();
