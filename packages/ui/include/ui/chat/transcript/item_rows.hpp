#pragma once
// A turn's work items inside its row: one line per tool call (running, ok or failed, with short
// previews of its arguments and output) and one block per sub-agent (its number, status, task and
// its answer rendered from Markdown).
//
// UI thread only.

#include "framework/dom/node.hpp"
#include "ui/chat/transcript/turn.hpp"

namespace ui::chat::transcript {

struct ToolRow {
  TurnItem::Tool call; // its sub-agent is not shown

  bool operator==(const ToolRow&) const = default;
  framework::Node render() const;
};

struct SubAgentRow {
  TurnItem::SubAgent agent; // "done" and "failed" statuses are told apart, any other is running

  bool operator==(const SubAgentRow&) const = default;
  framework::Node render() const;
};

} // namespace ui::chat::transcript
