#pragma once
// The open conversation: its top bar (title or rename field, status, runner, Policies, the
// actions menu), the notice of a clear, the history line, and the conversation view (transcript,
// approval card, composer), all inside the conversation's realtime bridge. What the conversation
// is (its title, visibility, chosen model and turns) is its store's, which the chat page provides:
// this view tells the store of the page's record whenever it changes, loads the history when it
// opens and runs the rename, make-private, clear and delete actions. A message of the member's
// that never went out is kept when the view goes and given back to the composer when the
// conversation is opened again (unsent_messages.hpp). It keeps only its own view state: the
// rename field, the menu with its confirmations and the notice of a clear.
//
// Requires `Session`, `UnsentMessages` and `ConversationStore` above it, and a router. UI thread
// only.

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
