#pragma once
// An answer's message: its Markdown as HTML in a "chat-msg md" element.
//
// While the turn streams, the message is a keyed list of top-level blocks: a finished block is
// converted once and keeps its node, only the open last block is converted again when text
// arrives. Finished blocks are held in groups whose nodes stay the same, so a token costs the
// open block and a handful of comparisons, whatever the length of the answer. When the turn
// closes, the whole text is converted once (a reference definition then reaches every block).
//
// UI thread only.

#include "framework/dom/node.hpp"
#include "framework/shared.hpp"
#include "ui/chat/transcript/turn.hpp"

namespace ui::chat::transcript {

struct AnswerMarkdown {
  framework::Shared<Turn> turn;

  // Only the text and whether it streams: a change of the turn's items or marks leaves it.
  bool operator==(const AnswerMarkdown& other) const;
  framework::Node render() const;
};

} // namespace ui::chat::transcript
