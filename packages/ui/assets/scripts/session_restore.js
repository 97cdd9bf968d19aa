// Marks the document's root element when the web view's local storage holds the session flag, so
// that the first paint already has the signed-in look. An inline script of the document head:
// the page's Content-Security-Policy trusts exactly this file's text by its hash.
(function restoreSession() {
  try {
    if (localStorage.getItem("trelm_session")) {
      document.documentElement.setAttribute("data-trelm-session", "1");
    }
  } catch (_) {
    // Storage the page may not read: no mark, the page starts signed out.
  }
})();
