/*
 * Builds the JSON text of each frame the chat connection sends, one function per event type. Each
 * frame is an ordered object whose "type" comes first and whose other keys follow in the order
 * they are set, so the same call always gives the same text. Optional values go out as JSON null
 * instead of being left out.
 */
#include "fake_service/chat_socket.hpp"

#include <nlohmann/json.hpp>

namespace fake_service::chat_frames {
namespace {

using Json = nlohmann::ordered_json;

// ordered_json keeps insertion order, so "type" is always the first key.
Json event(const char* type) {
  return Json{{"type", type}};
}

// An absent sub-agent number is written as null, so the "sub" key is present in every token, tool
// call and tool result frame.
Json optional_value(const std::optional<std::uint32_t>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json optional_value(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Compact output without ASCII escaping; invalid UTF-8 in a text becomes U+FFFD instead of making
// dump throw.
std::string write(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::string token(const std::string& text, std::optional<std::uint32_t> sub) {
  Json e = event("token");
  e["text"] = text;
  e["sub"] = optional_value(sub);
  return write(e);
}

std::string tool_call_started(const std::string& tool, const std::string& args_preview,
                              std::optional<std::uint32_t> sub) {
  Json e = event("tool_call_started");
  e["tool"] = tool;
  e["args_preview"] = args_preview;
  e["sub"] = optional_value(sub);
  return write(e);
}

std::string approval_required(const std::string& approval_id, const std::string& tool,
                              const std::string& summary) {
  Json e = event("approval_required");
  e["approval_id"] = approval_id;
  e["tool"] = tool;
  e["summary"] = summary;
  return write(e);
}

std::string tool_result(const std::string& tool, bool ok, const std::string& output_preview,
                        std::optional<std::uint32_t> sub) {
  Json e = event("tool_result");
  e["tool"] = tool;
  e["ok"] = ok;
  e["output_preview"] = output_preview;
  e["sub"] = optional_value(sub);
  return write(e);
}

std::string runner_status(bool online) {
  Json e = event("runner_status");
  e["online"] = online;
  return write(e);
}

std::string sub_agent(std::uint32_t sub, const std::string& status, const std::string& task) {
  Json e = event("sub_agent");
  e["sub"] = sub;
  e["status"] = status;
  e["task"] = task;
  return write(e);
}

std::string done(const std::string& request_id, const std::optional<std::string>& decision,
                 const std::optional<std::string>& use_case, std::int64_t input_tokens,
                 std::int64_t output_tokens) {
  // Keys come out in this order: type, input_tokens, output_tokens, request_id, decision,
  // use_case.
  Json e = event("done");
  e["input_tokens"] = input_tokens;
  e["output_tokens"] = output_tokens;
  e["request_id"] = request_id;
  e["decision"] = optional_value(decision);
  e["use_case"] = optional_value(use_case);
  return write(e);
}

std::string title_updated(const std::string& title) {
  Json e = event("title_updated");
  e["title"] = title;
  return write(e);
}

std::string error(const std::string& code, const std::string& message) {
  Json e = event("error");
  e["code"] = code;
  e["message"] = message;
  return write(e);
}

} // namespace fake_service::chat_frames
