#pragma once
// The root component, the signed-in layout and the page of each of the UI's routes (ui/routes.hpp).
// Every route renders inside `AuthedChat`: the signed-in guard around the runner provisioner and
// the routed page, so nothing of the chat exists and no runner is provisioned until a session
// does.
//
// Components render on the UI thread.

#include "base/result.hpp"
#include "framework/dom/node.hpp"
#include "ui/routes.hpp"

#include <string>
#include <string_view>

namespace trelm_chat {

// The router's route: the UI's route, held in this namespace so that the router finds
// `render_route` below.
struct AppRoute {
  ui::Route route;
  bool operator==(const AppRoute&) const = default;
};
base::Result<AppRoute, ui::RouteParseError> parse_app_route(std::string_view path);

// The router over `AppRoute`, starting at "/", with its history in memory; provides the GTK
// clipboard to the copy buttons of the chat.
struct App {
  bool operator==(const App&) const = default;
  framework::Node render() const;
};

// `ConsoleGuard` whose children are `RunnerProvisioner` and the router's outlet, below the store of
// the member's messages that never went out (ui/chat/conversation/unsent_messages.hpp): keyed
// with the session by the guard, it lasts from sign-in to sign-out.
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
framework::Node render_route(const AppRoute& route, int level);

} // namespace trelm_chat
