#pragma once
// What the client sends on an open conversation's socket, one message per text frame. Pure; any
// thread.

#include <optional>
#include <string>
#include <variant>

namespace ui::chat::realtime {

struct ClientMessage {
  // The member's message, the selected model's id and the composer mode's wire value.
  struct UserMessage {
    std::string content;
    std::optional<std::string> model;
    std::optional<std::string> mode;
    bool operator==(const UserMessage&) const = default;
  };
  // The member's decision on an approval: true approves, false denies.
  struct Approve {
    std::string approval_id;
    bool approve = false;
    bool operator==(const Approve&) const = default;
  };

  std::variant<UserMessage, Approve> kind;

  bool operator==(const ClientMessage&) const = default;
};

// Compact JSON, members in a fixed order: {"type":"user_message","content":..,"model":..(null
// when none),"mode":..(left out when none)} or {"type":"approve","approval_id":..,"approve":..}.
std::string encode_client_message(const ClientMessage& message);

} // namespace ui::chat::realtime
