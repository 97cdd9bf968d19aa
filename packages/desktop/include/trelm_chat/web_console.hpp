#pragma once
// The catch-all page: a path that matches no chat route opens on the service's web origin in the
// system browser, and the window steps back to the page it came from.
//
// UI thread only.

#include "framework/dom/node.hpp"
#include "ui/console/web_console.hpp"

#include <string>
#include <vector>

namespace trelm_chat {

// The browser hand-off the chat shares (ui/console/web_console.hpp): the console links use it
// directly, without a route change; this page serves any other path that matches no route.
using ui::console::hand_off_path;
using ui::console::open_web_console;
using ui::console::SystemBrowser;

// The page of every path that matches no chat route: renders nothing, hands its path to the web
// console once per instance, then goes back one history entry.
struct NotFound {
  std::vector<std::string> segments;

  bool operator==(const NotFound&) const = default;
  framework::Node render() const;
};

} // namespace trelm_chat
