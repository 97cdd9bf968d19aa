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

RunnerPolicy default_policy() {
  return RunnerPolicy{};
}

std::string_view up_msg_tag(const RunnerUpMsg& msg) {
  return json_union(std::type_identity<RunnerUpMsg>{}).tags.at(msg.value.index());
}

std::string_view down_msg_tag(const RunnerDownMsg& msg) {
  return json_union(std::type_identity<RunnerDownMsg>{}).tags.at(msg.value.index());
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

} // namespace trelm_chat_runner::tunnel
