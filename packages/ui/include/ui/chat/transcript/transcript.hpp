#pragma once
// The scroller of the open conversation's turns: the empty state, one row per turn and a typing
// row while a reply is awaited; it keeps the end of the list in view.
//
// UI thread only.

#include "framework/dom/node.hpp"
#include "ui/chat/conversation/store.hpp"

namespace ui::chat::transcript {

struct Transcript {
  conversation::ConversationStore store; // the open conversation's turns and pending reply

  bool operator==(const Transcript&) const = default;
  framework::Node render() const;
};

} // namespace ui::chat::transcript
