#pragma once
// Inline scripts in the document head. Components render on the UI thread.

#include "framework/dom/node.hpp"

#include <string_view>
#include <vector>

namespace ui::document_head {

// A script of the page, from a file in assets/scripts (tested with node in tests/js). Both
// members are made from the file at build time: its text, and the base64 SHA-256 digest of that
// text by which the page's Content-Security-Policy trusts it as an inline script.
struct PageScript {
  std::string_view text;
  std::string_view sha256;
};

// session_restore.js: marks the document's root element when the web view's local storage holds
// the session flag.
extern const PageScript kSessionRestoreScript;
// composer.js: keeps the message field as tall as its text without asking the program, and gives
// the program window.trelmComposer (focus, takeBack, afterSend).
extern const PageScript kComposerScript;
// transcript.js: gives the program window.trelmTranscript (scrollToEnd).
extern const PageScript kTranscriptScript;

// Every page script: what the page's Content-Security-Policy trusts.
std::vector<PageScript> page_scripts();

// A page script in the head. A script runs when its element enters the document; each of ours
// installs itself once per page, however often its component mounts.
struct HeadScript {
  std::string_view text; // of a PageScript, which outlives every render

  bool operator==(const HeadScript&) const = default;
  framework::Node render() const;
};
framework::Node head_script(const PageScript& script);

// The session-restore script, in the head.
struct SessionRestoreScript {
  bool operator==(const SessionRestoreScript&) const = default;
  framework::Node render() const;
};

} // namespace ui::document_head
