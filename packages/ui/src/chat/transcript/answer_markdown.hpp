#pragma once
// An answer's message: its Markdown as HTML in a "chat-msg md" element, converted block by block
// while the turn streams and whole once it closes (markdown_message.hpp).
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
