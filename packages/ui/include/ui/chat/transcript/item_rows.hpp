#pragma once
// A turn's work items inside its row: one line per tool call (running, ok or failed, with short
// previews of its arguments and output) and one block per sub-agent (its number, status, task and
// its answer rendered from Markdown).
//
// UI thread only.

#include "framework/dom/node.hpp"
#include "ui/chat/transcript/turn.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace ui::chat::transcript {

struct ToolRow {
  std::string tool;
  std::string args_preview;         // empty: none sent
  std::optional<ToolResult> result; // absent while the call runs
  std::optional<std::uint32_t> sub; // the sub-agent that made the call; not shown

  bool operator==(const ToolRow&) const = default;
  framework::Node render() const;
};

struct SubAgentRow {
  std::string status; // as the service reports it; "done" and "failed" are told apart
  std::string task;
  std::string output; // Markdown
  std::uint32_t sub = 0;

  bool operator==(const SubAgentRow&) const = default;
  framework::Node render() const;
};

} // namespace ui::chat::transcript
