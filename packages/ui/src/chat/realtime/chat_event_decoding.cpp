// Reading chat events: a union tagged by "type" with each kind's fields beside the tag, declared
// here and read by base/json_tagged.hpp. In the array form a field may be left off at the end
// only where it is defaulted ("decision" and "use_case" of "done").

#include "base/json_tagged.hpp"
#include "ui/chat/realtime/chat_event.hpp"

namespace ui::chat::realtime {

// "text" is required, so a token frame without it fails to decode. "sub" may be absent.
constexpr auto json_record(std::type_identity<ChatEvent::Token>) {
  using namespace base::json::fields;
  using V = ChatEvent::Token;
  return base::json::record<V>("struct Token", required("text", &V::text),
                               optional("sub", &V::sub));
}

// "tool" and "args_preview" are both required, and "sub" is optional as in Token.
constexpr auto json_record(std::type_identity<ChatEvent::ToolCallStarted>) {
  using namespace base::json::fields;
  using V = ChatEvent::ToolCallStarted;
  return base::json::record<V>("struct ToolCallStarted", required("tool", &V::tool),
                               required("args_preview", &V::args_preview),
                               optional("sub", &V::sub));
}

// All three fields are required, and unlike the tool events there is no "sub".
constexpr auto json_record(std::type_identity<ChatEvent::ApprovalRequired>) {
  using namespace base::json::fields;
  using V = ChatEvent::ApprovalRequired;
  return base::json::record<V>("struct ApprovalRequired", required("approval_id", &V::approval_id),
                               required("tool", &V::tool), required("summary", &V::summary));
}

// "ok" is required, so a result with no ok flag is rejected rather than assumed.
constexpr auto json_record(std::type_identity<ChatEvent::ToolResult>) {
  using namespace base::json::fields;
  using V = ChatEvent::ToolResult;
  return base::json::record<V>(
      "struct ToolResult", required("tool", &V::tool), required("ok", &V::ok),
      required("output_preview", &V::output_preview), optional("sub", &V::sub));
}

// A single required field.
constexpr auto json_record(std::type_identity<ChatEvent::RunnerStatus>) {
  using namespace base::json::fields;
  using V = ChatEvent::RunnerStatus;
  return base::json::record<V>("struct RunnerStatus", required("online", &V::online));
}

// Here "sub" is required, unlike the optional "sub" of the token and tool events.
constexpr auto json_record(std::type_identity<ChatEvent::SubAgent>) {
  using namespace base::json::fields;
  using V = ChatEvent::SubAgent;
  return base::json::record<V>("struct SubAgent", required("sub", &V::sub),
                               required("status", &V::status), required("task", &V::task));
}

// The two token counts and "request_id" must be present.
constexpr auto json_record(std::type_identity<ChatEvent::Done>) {
  using namespace base::json::fields;
  using V = ChatEvent::Done;
  return base::json::record<V>(
      "struct Done", required("input_tokens", &V::input_tokens),
      required("output_tokens", &V::output_tokens), required("request_id", &V::request_id),
      defaulted("decision", &V::decision), defaulted("use_case", &V::use_case));
}

constexpr auto json_record(std::type_identity<ChatEvent::TitleUpdated>) {
  using namespace base::json::fields;
  using V = ChatEvent::TitleUpdated;
  return base::json::record<V>("struct TitleUpdated", required("title", &V::title));
}

constexpr auto json_record(std::type_identity<ChatEvent::Error>) {
  using namespace base::json::fields;
  using V = ChatEvent::Error;
  return base::json::record<V>("struct Error", required("code", &V::code),
                               required("message", &V::message));
}

// The kind is read into ChatEvent::kind from a "type" key kept in the same object as the kind's
// own fields.
constexpr auto json_union(std::type_identity<ChatEvent>) {
  return base::json::tagged_union("a chat event", &ChatEvent::kind,
                                  base::json::tag_beside_fields("type", "chat event"),
                                  {"token", "tool_call_started", "approval_required", "tool_result",
                                   "runner_status", "sub_agent", "done", "title_updated", "error"});
}

// A read fault becomes an Err carrying its text. In the bridge, receive drops such a frame and
// keeps the connection.
base::Result<ChatEvent> decode_chat_event(std::string_view frame) {
  ChatEvent event;
  if (auto fault = base::json::read_union(frame, event)) {
    return base::Err{fault->text()};
  }
  return event;
}

} // namespace ui::chat::realtime
