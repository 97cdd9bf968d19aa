#pragma once
// Inline scripts in the document head. Components render on the UI thread.

#include "framework/dom/node.hpp"

#include <string>
#include <string_view>

namespace ui::document_head {

// Marks the document's root element when the web view's local storage holds the session flag.
// The desktop page's Content-Security-Policy trusts exactly this text by its hash.
inline constexpr std::string_view kSessionRestoreScript =
    "try{if(localStorage.getItem('trelm_session'))document.documentElement.setAttribute('data-"
    "trelm-session','1')}catch(_){}";

// Keeps the message field (#chat-input) as tall as its text without asking the program: the
// field's text is copied to its box ("data-fit"), whose stylesheet lays a hidden copy of it under
// the field, once a frame however many keys came. Installs itself once per page; trusted by its
// hash like the one above.
inline constexpr std::string_view kComposerFitScript =
    "(function(){if(window.trelmComposerFit)return;var due=null;"
    "window.trelmComposerFit=function(i){var b=i.parentNode;"
    "if(b&&b.getAttribute('data-fit')!==i.value)b.setAttribute('data-fit',i.value);};"
    "document.addEventListener('input',function(e){var t=e.target;"
    "if(!t||t.id!=='chat-input'||due)return;due=t;requestAnimationFrame(function(){"
    "var i=due;due=null;window.trelmComposerFit(i);});},true);})();";

// One inline head script whose text is the `script` of the first render: later renders with
// another text keep the first.
struct FrozenInlineScript {
  std::string script;

  bool operator==(const FrozenInlineScript&) const = default;
  framework::Node render() const;
};

// The session-restore script above, as a FrozenInlineScript.
struct SessionRestoreScript {
  bool operator==(const SessionRestoreScript&) const = default;
  framework::Node render() const;
};

} // namespace ui::document_head
