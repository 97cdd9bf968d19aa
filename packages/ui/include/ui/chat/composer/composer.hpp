#pragma once
// Where the member writes: the message field, the mode toggles, the model picker (the store's
// chosen model) and Send. Sending is the store's MemberSent: the member's turn, a pending reply,
// the message queued for the socket; the field empties only when the store took it. A message
// that could not be written in time comes back into the field, before whatever the member has
// typed meanwhile.
//
// UI thread only.

#include "api/records.hpp"
#include "framework/dom/node.hpp"
#include "ui/chat/conversation/store.hpp"

#include <optional>
#include <string>
#include <vector>

namespace ui::chat::composer {

struct Composer {
  std::vector<api::ModelView> models;
  std::optional<api::PolicyView> policy;
  conversation::ConversationStore store;
  bool read_only = false;

  bool operator==(const Composer&) const = default;
  framework::Node render() const;
};

} // namespace ui::chat::composer
