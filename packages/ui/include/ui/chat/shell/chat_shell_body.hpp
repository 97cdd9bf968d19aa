#pragma once
// The chat page's body: it loads the member's conversations, the models, the policy and the
// knowledge documents (the four calls start together; the page waits for all four), keeps the
// live conversation list of the sidebar, the model new conversations are created with, the
// search text, the creation state and the drawer flag, provides the language and the routed
// conversation's store (`ConversationStore`: the sidebar lists that conversation under the
// store's title) to everything in it, and lays out the sidebar and the main pane.
//
// Requires `Session` and `ShellData` above it and a router. UI thread only.

#include "framework/dom/node.hpp"
#include "framework/reactive/signal.hpp"

#include <optional>
#include <string>

namespace ui::chat::shell {

// The narrow layout's sidebar drawer, provided by the page to everything in it.
struct ChatDrawer {
  framework::Signal<bool> open;

  bool operator==(const ChatDrawer&) const = default;
};

struct ChatShellBody {
  std::optional<std::string> id; // the routed conversation; none on "/" and "/chat/app"
  bool desktop = false;

  bool operator==(const ChatShellBody&) const = default;
  framework::Node render() const;
};

} // namespace ui::chat::shell
