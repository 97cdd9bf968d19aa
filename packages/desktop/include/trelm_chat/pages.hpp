#pragma once
// The root component, the signed-in layout and the routed pages. Every route renders inside
// `AuthedChat`: the signed-in guard around the runner provisioner and the routed page, so nothing
// of the chat exists and no runner is provisioned until a session does.
//
// Components render on the UI thread.

#include "framework/dom/node.hpp"
#include "trelm_chat/routes.hpp"

#include <string>

namespace trelm_chat {

// The router over `Route`, starting at "/", with its history in memory; provides the GTK
// clipboard to the copy buttons of the chat.
struct App {
  bool operator==(const App&) const = default;
  framework::Node render() const;
};

// `ConsoleGuard` whose children are `RunnerProvisioner` and the router's outlet.
struct AuthedChat {
  bool operator==(const AuthedChat&) const = default;
  framework::Node render() const;
};

// The chat page with no conversation open, under the key "chat-index".
struct Home {
  bool operator==(const Home&) const = default;
  framework::Node render() const;
};

// The same page as `Home`.
struct ChatApp {
  bool operator==(const ChatApp&) const = default;
  framework::Node render() const;
};

// The chat page with the conversation open, keyed by its id: another id builds the page anew.
struct ChatConversation {
  std::string id;
  bool operator==(const ChatConversation&) const = default;
  framework::Node render() const;
};

// Level 0: `AuthedChat` for every route. Level 1: the route's page. Deeper: nothing.
framework::Node render_route(const Route& route, int level);

} // namespace trelm_chat
