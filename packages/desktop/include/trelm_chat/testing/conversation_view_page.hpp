#pragma once
// A page of the automation build only (compiled with TRELM_ALLOW_AUTOMATION): the conversation
// view (transcript, approval card, composer) inside a realtime bridge for a new conversation of
// the signed-in member, without the chat page around it. The e2e suite asks for it by starting
// the program with TRELM_E2E_PAGE=conversation-view; a member's build has no such page.
//
// UI thread only.

#include "framework/dom/node.hpp"

namespace trelm_chat::testing {

// Whether the environment asks for this page instead of the app.
bool conversation_view_page_requested();

// The signed-in guard around the page.
struct ConversationViewTestApp {
  bool operator==(const ConversationViewTestApp&) const = default;
  framework::Node render() const;
};

} // namespace trelm_chat::testing
