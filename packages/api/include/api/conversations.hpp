#pragma once
// Conversations (the sidebar and the top bar) and their stored messages.

#include <base/json_record.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

namespace api {

struct ConversationView {
  std::string id;
  std::string title;
  std::string model;      // a model id, "provider/model"
  std::string status;     // "running" and "errored" have a meaning of their own
  std::string visibility; // "private" is the value the client sets
  bool writable = false;  // absent: the conversation opens read-only
  std::string updated_at; // begins with the date, YYYY-MM-DD
  bool operator==(const ConversationView&) const = default;
};

struct ChatMessageView {
  std::string id;
  std::string role;       // "assistant", "system", "tool"; anything else is the member's
  nlohmann::json content; // a string, an array of parts, an object, or any other value
  std::string created_at;
  bool operator==(const ChatMessageView&) const = default;
};

constexpr auto json_record(std::type_identity<ConversationView>) {
  using namespace base::json::fields;
  using C = ConversationView;
  return base::json::record<C>(
      "struct ConversationView", required("id", &C::id), required("title", &C::title),
      required("model", &C::model), required("status", &C::status),
      required("visibility", &C::visibility), defaulted("writable", &C::writable),
      required("updated_at", &C::updated_at));
}

constexpr auto json_record(std::type_identity<ChatMessageView>) {
  using namespace base::json::fields;
  using M = ChatMessageView;
  return base::json::record<M>("struct ChatMessageView", required("id", &M::id),
                               required("role", &M::role), required("content", &M::content),
                               required("created_at", &M::created_at));
}

} // namespace api
