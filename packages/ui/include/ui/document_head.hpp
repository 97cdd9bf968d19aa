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

// Keeps the message field (#chat-input) as tall as its text (88-200 px, the stylesheet's limits)
// without asking the program, once a frame however many keys came. Typing that adds to the text
// only ever grows the field, which needs no measuring beyond the layout the frame does anyway;
// text that got shorter or lost lines is measured afresh from the stylesheet's height. Installs
// itself once per page; trusted by its hash like the one above.
inline constexpr std::string_view kComposerFitScript =
    "(function(){if(window.trelmComposerFit)return;var due=null;"
    "function lines(v){var n=0;for(var k=v.indexOf('\\n');k!==-1;k=v.indexOf('\\n',k+1))n++;"
    "return n;}"
    "window.trelmComposerFit=function(i){var v=i.value,n=lines(v);"
    "if(v.length<=(i.__fitLength||0)||n<(i.__fitLines||0))i.style.height='';"
    "i.__fitLength=v.length;i.__fitLines=n;"
    "var h=Math.min(i.scrollHeight,200);if(h>i.clientHeight)i.style.height=h+'px';};"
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
