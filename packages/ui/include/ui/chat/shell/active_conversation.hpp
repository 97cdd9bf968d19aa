#pragma once
// The open conversation: its top bar (title or rename field, status, runner, Policies, the
// actions menu), the notice of a clear, the history line, and the conversation view (transcript,
// approval card, composer), all inside the conversation's realtime bridge. It owns the
// conversation's turns and flags, its title, visibility and the model chosen for the next message,
// loads the history when it opens and runs the rename, make-private, clear and delete actions.
//
// Requires `Session` and `ChatListSync` above it, and a router. UI thread only.

#include "api/records.hpp"
#include "framework/dom/node.hpp"

#include <optional>
#include <string>
#include <vector>

namespace ui::chat::shell {

// The result line of clearing a conversation's messages.
struct ConversationNotice {
  bool ok = false;
  std::string text;

  bool operator==(const ConversationNotice&) const = default;
};

struct ActiveConversation {
  std::string id;
  std::vector<api::ModelView> models;                // handed to the composer
  std::optional<api::ConversationView> conversation; // the page's record; none before it is known
  std::optional<api::PolicyView> policy;             // handed to the composer

  bool operator==(const ActiveConversation&) const = default;
  framework::Node render() const;
};

} // namespace ui::chat::shell
