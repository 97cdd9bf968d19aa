#include "trelm_chat_runner/tunnel/messages.hpp"

#include "base/json_tagged.hpp"
#include "base/json_uuid.hpp"

#include <array>
#include <utility>

namespace trelm_chat_runner::tunnel {
namespace {

// ---------------------------------------------------------------------------------------------
// Writing

void append_json_string(std::string& out, std::string_view text) {
  // nlohmann writes exactly the escapes the protocol wants (\" \\ \b \f \n \r \t, other control
  // characters as lower-case \u00xx, everything else unchanged) and refuses invalid UTF-8.
  out += nlohmann::json(std::string(text)).dump();
}

void append_optional_string(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_json_string(out, *text);
  } else {
    out += "null";
  }
}

void append_key(std::string& out, std::string_view key) {
  out += ',';
  append_json_string(out, key);
  out += ':';
}

void append_fields(std::string& out, const up::Hello& hello) {
  append_key(out, "protocol");
  out += std::to_string(hello.protocol);
  append_key(out, "install_token");
  append_optional_string(out, hello.install_token);
  append_key(out, "runner_token");
  append_optional_string(out, hello.runner_token);
  append_key(out, "version");
  append_json_string(out, hello.version);
  append_key(out, "platform");
  append_json_string(out, hello.platform);
}

void append_fields(std::string& out, const up::Heartbeat& heartbeat) {
  append_key(out, "version");
  append_json_string(out, heartbeat.version);
}

void append_fields(std::string& out, const up::ToolResult& result) {
  append_key(out, "id");
  append_json_string(out, result.id.to_string());
  append_key(out, "ok");
  out += result.ok ? "true" : "false";
  append_key(out, "output");
  out += result.output.dump();
}

} // namespace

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
  static constexpr std::array<std::string_view, 3> kUpTags = {"hello", "heartbeat", "tool_result"};
  return kUpTags.at(msg.value.index());
}

std::string_view down_msg_tag(const RunnerDownMsg& msg) {
  return json_union(std::type_identity<RunnerDownMsg>{}).tags.at(msg.value.index());
}

base::Result<std::string> serialize_up_msg(const RunnerUpMsg& msg) {
  try {
    std::string out = "{\"type\":";
    append_json_string(out, up_msg_tag(msg));
    std::visit([&out](const auto& fields) { append_fields(out, fields); }, msg.value);
    out += '}';
    return out;
  } catch (const nlohmann::json::exception& error) {
    return base::Err{std::string(error.what())};
  }
}

base::Result<RunnerDownMsg> parse_down_msg(std::string_view text) {
  auto message = base::json::read<RunnerDownMsg>(text);
  if (!message) {
    return base::Err{message.error().text()};
  }
  return std::move(message).value();
}

} // namespace trelm_chat_runner::tunnel
