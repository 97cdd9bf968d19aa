#pragma once
// The chat page that the routes render below the signed-in layout: the chat style sheet, and the
// page body inside a suspense boundary whose skeleton shows until the page's lists have loaded.
// It reads `Session` and `ShellData` from its ancestors and needs a router. UI thread only.

#include "framework/dom/node.hpp"

#include <optional>
#include <string>

namespace ui::chat::shell {

struct ChatShell {
  // The routed conversation; none: the chat page with no conversation open.
  std::optional<std::string> id;
  // Set by the desktop routes: the page leaves out the desktop app's download link and the
  // runner panel's install command.
  bool desktop = false;

  bool operator==(const ChatShell&) const = default;
  framework::Node render() const;
};

} // namespace ui::chat::shell
