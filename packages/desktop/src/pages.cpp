/*
 * Maps the app's URL paths to pages through the framework router. App provides the GTK clipboard
 * as context and starts a router at "/". render_route returns the page for each nesting level, and
 * parse_app_route wraps the shared route parser. Level 0 is always AuthedChat, which puts the
 * runner provisioner and the routed page behind the console guard; level 1 picks the page by route
 * kind. Home and ChatApp both show the same keyed chat index.
 */
#include "trelm_chat/pages.hpp"

#include "framework/router/router.hpp"
#include "trelm_chat/gtk_clipboard.hpp"
#include "trelm_chat/runner_provisioner.hpp"
#include "trelm_chat/web_console.hpp"
#include "ui/chat/conversation/unsent_messages.hpp"
#include "ui/chat/shell.hpp"
#include "ui/console/auth.hpp"

namespace trelm_chat {
namespace {

using framework::Node;
using ui::chat::shell::ChatShell;

constexpr const char* kChatIndexKey = "chat-index";

Node chat_index() {
  return framework::keyed(kChatIndexKey, ChatShell{.id = std::nullopt, .desktop = true});
}

// The routed page, below what the member's chat keeps across its pages for the session: the
// messages that never went out, by conversation.
struct SessionPages {
  bool operator==(const SessionPages&) const = default;
  Node render() const {
    ui::chat::conversation::use_unsent_messages_provider();
    return framework::Outlet<AppRoute>{};
  }
};

} // namespace

base::Result<AppRoute, ui::RouteParseError> parse_app_route(std::string_view path) {
  auto parsed = ui::parse_route(path);
  if (!parsed) {
    return base::Err{parsed.error()};
  }
  return AppRoute{*std::move(parsed)};
}

Node App::render() const {
  framework::provide_context(gtk_host_clipboard());
  return framework::Router<parse_app_route>{.initial = "/"};
}

Node AuthedChat::render() const {
  return ui::console::auth::ConsoleGuard{
      .children = framework::fragment(RunnerProvisioner{}, SessionPages{})};
}

Node Home::render() const {
  return chat_index();
}

Node ChatApp::render() const {
  return chat_index();
}

Node ChatConversation::render() const {
  // Keying by the conversation id gives each conversation its own shell, so switching from one id
  // to another mounts a new shell rather than updating the old one.
  return framework::keyed(id, ChatShell{.id = id, .desktop = true});
}

Node render_route(const AppRoute& route, int level) {
  if (level == 0) {
    return AuthedChat{};
  }
  // Any level deeper than 1 has nothing to show and renders an empty node.
  if (level != 1) {
    return Node();
  }
  using ui::Route;
  struct Page {
    Node operator()(const Route::Home&) const { return Home{}; }
    Node operator()(const Route::ChatApp&) const { return ChatApp{}; }
    Node operator()(const Route::ChatConversation& c) const { return ChatConversation{c.id}; }
    Node operator()(const Route::NotFound& n) const { return NotFound{n.segments}; }
  };
  return std::visit(Page{}, route.route.value);
}

} // namespace trelm_chat
