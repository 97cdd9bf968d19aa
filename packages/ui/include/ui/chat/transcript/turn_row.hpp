#pragma once
// One turn of the transcript: who speaks, an answer's policy marks, the message (the member's text
// as typed, an answer rendered from Markdown), the turn's tool and sub-agent rows and decided
// approvals, a caret while the answer streams, and the turn's error.
//
// UI thread only.

#include "framework/dom/node.hpp"
#include "framework/shared.hpp"
#include "ui/chat/transcript/turn.hpp"

namespace ui::chat::transcript {

struct TurnRow {
  // Compared by pointer first: while an answer streams, only its own row renders again.
  framework::Shared<Turn> turn;

  bool operator==(const TurnRow&) const = default;
  framework::Node render() const;
};

} // namespace ui::chat::transcript
