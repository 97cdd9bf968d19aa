#pragma once
// The hand-off to the web console: paths that match no chat route (the console links' "/console/
// billing" and the like) open on the service's web origin in the system browser, and the window
// steps back to the page it came from.
//
// UI thread only.

#include "framework/dom/node.hpp"
#include "ui/console/web_console.hpp"

#include <string>
#include <vector>

namespace trelm_chat {

// The browser hand-off the chat shares (ui/console/web_console.hpp).
using ui::console::open_web_console;
using ui::console::SystemBrowser;

// "/" and the segments joined with "/", each percent-encoded as one path segment, so a decoded
// space, "/", "%" or "?" cannot change which page the browser asks for.
std::string hand_off_path(const std::vector<std::string>& segments);

// The page of every path that matches no chat route: renders nothing, hands its path to the web
// console once per instance, then goes back one history entry.
struct NotFound {
  std::vector<std::string> segments;

  bool operator==(const NotFound&) const = default;
  framework::Node render() const;
};

} // namespace trelm_chat
