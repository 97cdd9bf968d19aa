#pragma once
// The control tunnel's messages: one JSON object per WebSocket text frame.
// Up (runner to service) the fields stand beside "type"; down (service to runner) the content
// stands under "data". Each union is declared once, by its tags and its variants' field tables
// (src/tunnel/messages.cpp), and written or read by those. Both functions are pure and may be
// called from any thread.

#include "base/json_record.hpp"
#include "base/result.hpp"
#include "base/uuid.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace trelm_chat_runner::tunnel {

// The runner policy that the service sends. Mode values are held exactly as received; the gate
// gives every value other than its special ones the meaning of "ask". Built without values it is
// the default policy, and a "policy" message that leaves a field out keeps that field's default.
struct RunnerPolicy {
  std::string shell_mode = "ask";
  std::vector<std::string> shell_allowlist;
  std::string fs_write_mode = "ask_once";

  bool operator==(const RunnerPolicy&) const = default;
};

// "ask", no allow-list, "ask_once".
RunnerPolicy default_policy();

// The variants, declared ahead of their unions (as RunnerUpMsg::Hello, ...) so that the unions
// can hold them by value.
namespace up {
struct Hello {
  std::uint16_t protocol = 1;
  std::optional<std::string> install_token;
  std::optional<std::string> runner_token;
  std::string version;
  std::string platform;
  bool operator==(const Hello&) const = default;
};
struct Heartbeat {
  std::string version;
  bool operator==(const Heartbeat&) const = default;
};
struct ToolResult {
  base::Uuid id;
  bool ok = false;
  // The tool's result, or {"error": text} when the call failed. Objects keep their members
  // sorted by key at every depth (nlohmann::json's std::map), so they are written that way.
  nlohmann::json output;
  bool operator==(const ToolResult&) const = default;
};
} // namespace up

namespace down {
struct Registered {
  base::Uuid runner_id;
  std::string runner_token;
  bool operator==(const Registered&) const = default;
};
struct HelloOk {
  base::Uuid runner_id;
  bool operator==(const HelloOk&) const = default;
};
struct Denied {
  std::string reason;
  bool operator==(const Denied&) const = default;
};
struct ToolCall {
  base::Uuid id;
  std::string tool;
  nlohmann::json args; // any JSON value, null included
  // Present when a member approved the call in the service; only its presence counts.
  std::optional<base::Uuid> approval_id;
  bool operator==(const ToolCall&) const = default;
};
// The two messages that can grow large, read without building what makes them large
// (measure_down_msg).
// A "tool_call" whose arguments are only measured: where they stand in the frame's text and what
// building them allocates.
struct MeasuredToolCall {
  base::Uuid id;
  std::string tool;
  base::json::ValueExtent args;
  std::optional<base::Uuid> approval_id;
  bool operator==(const MeasuredToolCall&) const = default;
};
// A "policy" whose allow-list is counted, not kept.
struct MeasuredPolicy {
  std::string shell_mode;
  base::json::CountedList<std::string> shell_allowlist;
  std::string fs_write_mode;
  bool operator==(const MeasuredPolicy&) const = default;
};
} // namespace down

// Runner to service: "hello", "heartbeat", "tool_result".
struct RunnerUpMsg {
  using Hello = up::Hello;
  using Heartbeat = up::Heartbeat;
  using ToolResult = up::ToolResult;
  using Variant = std::variant<Hello, Heartbeat, ToolResult>;

  RunnerUpMsg() = default;
  RunnerUpMsg(Hello msg) : value(std::move(msg)) {}
  RunnerUpMsg(Heartbeat msg) : value(std::move(msg)) {}
  RunnerUpMsg(ToolResult msg) : value(std::move(msg)) {}

  Variant value;

  bool operator==(const RunnerUpMsg&) const = default;
};

// Service to runner: "registered", "hello_ok", "denied", "policy", "tool_call".
struct RunnerDownMsg {
  using Registered = down::Registered;
  using HelloOk = down::HelloOk;
  using Denied = down::Denied;
  using Policy = RunnerPolicy; // the content of "policy" is the policy record itself
  using ToolCall = down::ToolCall;
  using Variant = std::variant<Registered, HelloOk, Denied, Policy, ToolCall>;

  RunnerDownMsg() = default;
  RunnerDownMsg(Registered msg) : value(std::move(msg)) {}
  RunnerDownMsg(HelloOk msg) : value(msg) {}
  RunnerDownMsg(Denied msg) : value(std::move(msg)) {}
  RunnerDownMsg(Policy msg) : value(std::move(msg)) {}
  RunnerDownMsg(ToolCall msg) : value(std::move(msg)) {}

  Variant value;

  bool operator==(const RunnerDownMsg&) const = default;
};

// A control frame read as parse_down_msg reads it, with its arguments or allow-list measured
// instead of built: what is known of a message before there is room for it.
struct MeasuredDownMsg {
  using Registered = down::Registered;
  using HelloOk = down::HelloOk;
  using Denied = down::Denied;
  using Policy = down::MeasuredPolicy;
  using ToolCall = down::MeasuredToolCall;
  using Variant = std::variant<Registered, HelloOk, Denied, Policy, ToolCall>;

  MeasuredDownMsg() = default;
  MeasuredDownMsg(Variant msg) : value(std::move(msg)) {}

  Variant value;

  bool operator==(const MeasuredDownMsg&) const = default;
};

// The wire tag of a message: "hello", "heartbeat", "tool_result"; "registered", "hello_ok",
// "denied", "policy", "tool_call" (the "kind" field of the tunnel's log events).
std::string_view up_msg_tag(const RunnerUpMsg& msg);
std::string_view down_msg_tag(const RunnerDownMsg& msg);
std::string_view down_msg_tag(const MeasuredDownMsg& msg);

// Compact JSON, "type" first, then the variant's fields in declaration order; none is written
// as null. Never fails: text that is not valid UTF-8 (in any string, keys of the output value
// included) is written by the writer's one rule, each ill-formed part as U+FFFD
// (base/json_writer.hpp), as the tools report names and output that are not UTF-8.
std::string serialize_up_msg(const RunnerUpMsg& msg);

// Reads the text of one frame. The error is one line naming the first problem, followed by
// " at line L column C".
base::Result<RunnerDownMsg> parse_down_msg(std::string_view text);

// Reads the text of one frame as parse_down_msg does, accepting and refusing exactly the same
// texts with the same errors, but builds neither a call's arguments nor a policy's allow-list. A
// frame of texts alone (the hello's answers) is read whole: it holds no more than its text.
base::Result<MeasuredDownMsg> measure_down_msg(std::string_view text);

// What building the measured message allocates beyond what measuring it did, and what it holds of
// its own: a call's arguments and tool name, a policy's texts and allow-list, an answer's texts.
std::size_t built_bytes(const MeasuredDownMsg& msg);

// The message that `text`, the frame measured, carries: the same as parse_down_msg(text). The
// error, which a frame that measured well cannot give, is parse_down_msg's.
base::Result<RunnerDownMsg> build_down_msg(MeasuredDownMsg measured, std::string_view text);

} // namespace trelm_chat_runner::tunnel
