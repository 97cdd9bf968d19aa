#include "trelm_chat_runner/tunnel/messages.hpp"

#include "base/json_record_writer.hpp"
#include "base/json_tagged.hpp"
#include "base/json_uuid.hpp"

#include <utility>

namespace trelm_chat_runner::tunnel {

// ---------------------------------------------------------------------------------------------
// Writing: a union tagged by "type" with the variant's fields beside it, written by these tables
// (base/json_record_writer.hpp) in table order; an optional text that is none is written as null.

namespace up {

constexpr auto json_record(std::type_identity<Hello>) {
  using namespace base::json::fields;
  return base::json::record<Hello>("struct Hello", required("protocol", &Hello::protocol),
                                   optional("install_token", &Hello::install_token),
                                   optional("runner_token", &Hello::runner_token),
                                   required("version", &Hello::version),
                                   required("platform", &Hello::platform));
}

constexpr auto json_record(std::type_identity<Heartbeat>) {
  using namespace base::json::fields;
  return base::json::record<Heartbeat>("struct Heartbeat",
                                       required("version", &Heartbeat::version));
}

constexpr auto json_record(std::type_identity<ToolResult>) {
  using namespace base::json::fields;
  return base::json::record<ToolResult>("struct ToolResult", required("id", &ToolResult::id),
                                        required("ok", &ToolResult::ok),
                                        required("output", &ToolResult::output));
}

} // namespace up

constexpr auto json_union(std::type_identity<RunnerUpMsg>) {
  return base::json::tagged_union("a runner message", &RunnerUpMsg::value,
                                  base::json::tag_beside_fields("type", "runner message"),
                                  {"hello", "heartbeat", "tool_result"});
}

// ---------------------------------------------------------------------------------------------
// Reading: a union tagged by "type" with its content under "data" (base/json_tagged.hpp). The
// content of every variant but "policy" must be an object.

namespace down {

constexpr auto json_record(std::type_identity<Registered>) {
  using namespace base::json::fields;
  return base::json::record<Registered>("struct Registered",
                                        required("runner_id", &Registered::runner_id),
                                        required("runner_token", &Registered::runner_token))
      .objects_only();
}

constexpr auto json_record(std::type_identity<HelloOk>) {
  using namespace base::json::fields;
  return base::json::record<HelloOk>("struct HelloOk", required("runner_id", &HelloOk::runner_id))
      .objects_only();
}

constexpr auto json_record(std::type_identity<Denied>) {
  using namespace base::json::fields;
  return base::json::record<Denied>("struct Denied", required("reason", &Denied::reason))
      .objects_only();
}

constexpr auto json_record(std::type_identity<ToolCall>) {
  using namespace base::json::fields;
  return base::json::record<ToolCall>(
             "struct ToolCall", required("id", &ToolCall::id), required("tool", &ToolCall::tool),
             required("args", &ToolCall::args), optional("approval_id", &ToolCall::approval_id))
      .objects_only();
}

// The measured forms: the same keys and names, so that they read and fail alike.
constexpr auto json_record(std::type_identity<MeasuredToolCall>) {
  using namespace base::json::fields;
  return base::json::record<MeasuredToolCall>(
             "struct ToolCall", required("id", &MeasuredToolCall::id),
             required("tool", &MeasuredToolCall::tool), required("args", &MeasuredToolCall::args),
             optional("approval_id", &MeasuredToolCall::approval_id))
      .objects_only();
}

constexpr auto json_record(std::type_identity<MeasuredPolicy>) {
  using namespace base::json::fields;
  return base::json::record<MeasuredPolicy>(
      "struct RunnerPolicy", required("shell_mode", &MeasuredPolicy::shell_mode),
      defaulted("shell_allowlist", &MeasuredPolicy::shell_allowlist),
      defaulted("fs_write_mode", &MeasuredPolicy::fs_write_mode));
}

} // namespace down

constexpr auto json_record(std::type_identity<RunnerPolicy>) {
  using namespace base::json::fields;
  return base::json::record<RunnerPolicy>(
      "struct RunnerPolicy", required("shell_mode", &RunnerPolicy::shell_mode),
      defaulted("shell_allowlist", &RunnerPolicy::shell_allowlist),
      defaulted("fs_write_mode", &RunnerPolicy::fs_write_mode));
}

constexpr auto json_union(std::type_identity<RunnerDownMsg>) {
  return base::json::tagged_union("a control message", &RunnerDownMsg::value,
                                  base::json::tag_and_content("type", "data"),
                                  {"registered", "hello_ok", "denied", "policy", "tool_call"});
}

constexpr auto json_union(std::type_identity<MeasuredDownMsg>) {
  return base::json::tagged_union("a control message", &MeasuredDownMsg::value,
                                  base::json::tag_and_content("type", "data"),
                                  {"registered", "hello_ok", "denied", "policy", "tool_call"});
}

namespace {

std::size_t text_bytes(const std::string& text) {
  return base::json::owned_bytes(text);
}

// What each measured message holds of its own, or will once built.
struct BuiltBytes {
  std::size_t operator()(const down::Registered& msg) const { return text_bytes(msg.runner_token); }
  std::size_t operator()(const down::HelloOk&) const { return 0; }
  std::size_t operator()(const down::Denied& msg) const { return text_bytes(msg.reason); }
  std::size_t operator()(const down::MeasuredPolicy& msg) const {
    return text_bytes(msg.shell_mode) + msg.shell_allowlist.bytes + text_bytes(msg.fs_write_mode);
  }
  std::size_t operator()(const down::MeasuredToolCall& msg) const {
    return text_bytes(msg.tool) + msg.args.cost.bytes();
  }
};

// Builds each measured message from its frame's text; the answers to hello are whole already.
struct Build {
  std::string_view text;

  base::Result<RunnerDownMsg> operator()(down::Registered& msg) const {
    return RunnerDownMsg(std::move(msg));
  }
  base::Result<RunnerDownMsg> operator()(down::HelloOk& msg) const { return RunnerDownMsg(msg); }
  base::Result<RunnerDownMsg> operator()(down::Denied& msg) const {
    return RunnerDownMsg(std::move(msg));
  }
  // A policy is rare and small in practice: its frame is simply read again.
  base::Result<RunnerDownMsg> operator()(down::MeasuredPolicy&) const {
    return parse_down_msg(text);
  }
  base::Result<RunnerDownMsg> operator()(down::MeasuredToolCall& call) const {
    auto args = base::json::read<nlohmann::json>(text.substr(call.args.offset, call.args.length));
    if (!args) {
      return parse_down_msg(text); // gives the frame's own error
    }
    return RunnerDownMsg(
        down::ToolCall{call.id, std::move(call.tool), std::move(*args), call.approval_id});
  }
};

} // namespace

RunnerPolicy default_policy() {
  return RunnerPolicy{};
}

std::string_view up_msg_tag(const RunnerUpMsg& msg) {
  return json_union(std::type_identity<RunnerUpMsg>{}).tags.at(msg.value.index());
}

std::string_view down_msg_tag(const RunnerDownMsg& msg) {
  return json_union(std::type_identity<RunnerDownMsg>{}).tags.at(msg.value.index());
}

std::string_view down_msg_tag(const MeasuredDownMsg& msg) {
  return json_union(std::type_identity<MeasuredDownMsg>{}).tags.at(msg.value.index());
}

std::string serialize_up_msg(const RunnerUpMsg& msg) {
  return base::json::write(msg);
}

base::Result<RunnerDownMsg> parse_down_msg(std::string_view text) {
  auto message = base::json::read<RunnerDownMsg>(text);
  if (!message) {
    return base::Err{message.error().text()};
  }
  return std::move(message).value();
}

base::Result<MeasuredDownMsg> measure_down_msg(std::string_view text) {
  auto message = base::json::read<MeasuredDownMsg>(text);
  if (!message) {
    return base::Err{message.error().text()};
  }
  return std::move(message).value();
}

std::size_t built_bytes(const MeasuredDownMsg& msg) {
  return std::visit(BuiltBytes{}, msg.value);
}

base::Result<RunnerDownMsg> build_down_msg(MeasuredDownMsg measured, std::string_view text) {
  return std::visit(Build{text}, measured.value);
}

} // namespace trelm_chat_runner::tunnel
