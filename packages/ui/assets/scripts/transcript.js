// The transcript's page side. An inline script of the document head, trusted by the hash of this
// file's text; it installs window.trelmTranscript once per page however often the transcript
// mounts, and the program calls it by name.
(function () {
  "use strict";
  if (window.trelmTranscript) return;

  // Brings the end of the transcript into view once the frame has laid out what just came.
  function scrollToEnd() {
    var scroller = document.getElementById("chat-transcript");
    if (!scroller) return;
    requestAnimationFrame(function () {
      scroller.scrollTop = scroller.scrollHeight;
    });
  }

  window.trelmTranscript = { scrollToEnd: scrollToEnd };
})();
