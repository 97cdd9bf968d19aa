#pragma once
// The chat page that the routes render below the signed-in layout. For now a small signed-in
// page: the open conversation's id, the member's account (or why it could not be loaded) and a
// sign-out button. It reads `Session` and `ShellData` from its ancestors. UI thread only.

#include "framework/dom/node.hpp"

#include <optional>
#include <string>

namespace ui::chat::shell {

struct ChatShell {
  // None: the chat page with no conversation open.
  std::optional<std::string> conversation_id;
  // Set by the desktop routes: the page leaves out what only makes sense in a browser.
  bool desktop = false;

  bool operator==(const ChatShell&) const = default;
  framework::Node render() const;
};

} // namespace ui::chat::shell
