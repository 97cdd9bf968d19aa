#pragma once
// The chat events that the service streams on an open conversation's socket, one per text frame,
// and their strict reader. Pure; any thread.

#include "base/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ui::chat::realtime {

struct ChatEvent {
  // A piece of the answer; with `sub`, a piece of that sub-agent's output.
  struct Token {
    std::string text;
    std::optional<std::uint32_t> sub;
    bool operator==(const Token&) const = default;
  };
  struct ToolCallStarted {
    std::string tool;
    std::string args_preview;
    std::optional<std::uint32_t> sub;
    bool operator==(const ToolCallStarted&) const = default;
  };
  struct ApprovalRequired {
    std::string approval_id;
    std::string tool;
    std::string summary;
    bool operator==(const ApprovalRequired&) const = default;
  };
  struct ToolResult {
    std::string tool;
    bool ok = false;
    std::string output_preview;
    std::optional<std::uint32_t> sub;
    bool operator==(const ToolResult&) const = default;
  };
  struct RunnerStatus {
    bool online = false;
    bool operator==(const RunnerStatus&) const = default;
  };
  struct SubAgent {
    std::uint32_t sub = 0;
    std::string status;
    std::string task;
    bool operator==(const SubAgent&) const = default;
  };
  // The end of an answer. The token counts are read (and must be well formed) but not used.
  struct Done {
    std::int64_t input_tokens = 0;
    std::int64_t output_tokens = 0;
    std::string request_id;
    std::optional<std::string> decision;
    std::optional<std::string> use_case;
    bool operator==(const Done&) const = default;
  };
  struct TitleUpdated {
    std::string title;
    bool operator==(const TitleUpdated&) const = default;
  };
  // The answer failed; `code` is read but not used.
  struct Error {
    std::string code;
    std::string message;
    bool operator==(const Error&) const = default;
  };

  // In this order: the array form of a frame relies on it.
  using Kind = std::variant<Token, ToolCallStarted, ApprovalRequired, ToolResult, RunnerStatus,
                            SubAgent, Done, TitleUpdated, Error>;
  Kind kind;

  bool operator==(const ChatEvent&) const = default;
};

// Reads the text of one frame: a JSON object tagged by "type" (once, anywhere among its members;
// other keys are skipped, a known key given twice fails), or an array of the tag and then the
// fields in order ("decision" and "use_case" of "done" may be left off at the end; every other
// field must be given, null standing for none). Integers must be exact and in range; only JSON
// white space may follow the value. The error text is for diagnostics only.
base::Result<ChatEvent> decode_chat_event(std::string_view frame);

} // namespace ui::chat::realtime
