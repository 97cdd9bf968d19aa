#pragma once
// The records of a conversation's transcript: turns, and in each turn its tool calls, sub-agents
// and approvals. Plain values, copyable and comparable field by field.
//
// The open conversation holds its transcript in one signal of a `TurnList`: each turn is shared
// and immutable, so a change to one turn replaces that one element and every other row still
// compares equal by pointer.

#include "framework/shared.hpp"
#include "ui/chat/transcript/growing_text.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ui::chat::transcript {

// Who speaks. Only `User` is shown differently; `System` and `Tool` look like `Assistant`.
enum class TurnRole : std::uint8_t { User = 0, Assistant = 1, System = 2, Tool = 3 };

// The member's decision on an approval; `Pending` until the member decides.
enum class ApprovalStatus : std::uint8_t { Denied = 0, Approved = 1, Pending = 2 };

struct ToolResult {
  std::string output_preview;
  bool ok = false;

  bool operator==(const ToolResult&) const = default;
};

struct TurnItem {
  // One call of a tool by the service's agent; `result` is absent while the call runs, `sub` names
  // the sub-agent that made it (absent for the main agent).
  struct Tool {
    std::string tool;
    std::string args_preview;
    std::optional<ToolResult> result;
    std::optional<std::uint32_t> sub;
    bool operator==(const Tool&) const = default;
  };
  // One sub-agent of the turn, known by `sub` within the turn; `output` is Markdown that grows (a
  // copy of the item shares it, as the answer's text is shared).
  struct SubAgent {
    std::string status;
    std::string task;
    GrowingText output;
    std::uint32_t sub = 0;
    bool operator==(const SubAgent&) const = default;
  };
  // A tool call that waits for, or has had, the member's approval.
  struct Approval {
    std::string approval_id;
    std::string tool;
    std::string summary;
    ApprovalStatus status = ApprovalStatus::Pending;
    bool operator==(const Approval&) const = default;
  };

  std::variant<Tool, SubAgent, Approval> value;

  bool operator==(const TurnItem&) const = default;
};

struct Turn {
  // The member's message as sent, or the answer's Markdown source, which grows while it streams:
  // a copy of the turn shares it, so folding a token does not copy the answer.
  GrowingText text;
  // In arrival order; never removed or reordered, so a position identifies an item.
  std::vector<TurnItem> items;
  std::optional<std::string> request_id; // names the turn's audit seal
  std::optional<std::string> decision;   // the policy decision as the service names it
  std::optional<std::string> use_case;   // may hold a DLP marker ("dlp:<action>:<kinds>")
  std::optional<std::string> error;      // why the turn ended without an answer
  bool streaming = false;                // an assistant turn that still receives events
  TurnRole role = TurnRole::User;

  bool operator==(const Turn&) const = default;
};

// A transcript in display order, oldest first.
using TurnList = std::vector<framework::Shared<Turn>>;

} // namespace ui::chat::transcript
