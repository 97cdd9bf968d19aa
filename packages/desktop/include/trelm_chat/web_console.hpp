#pragma once
// The hand-off to the web console: paths that match no chat route (the console links' "/console/
// billing" and the like) open on the service's web origin in the system browser, and the window
// steps back to the page it came from.
//
// UI thread only.

#include "framework/dom/node.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trelm_chat {

// How a URL reaches the system browser; true when the browser could be started. The program uses
// xdg-open; a test provides this as a context to see the URLs instead.
struct SystemBrowser {
  std::function<bool(const std::string& url)> open;
};

// "/" and the segments joined with "/", each percent-encoded as one path segment, so a decoded
// space, "/", "%" or "?" cannot change which page the browser asks for.
std::string hand_off_path(const std::vector<std::string>& segments);

// Opens the service's web origin followed by `path` through `browser`. A failure is logged as a
// WARN event with the URL; nothing is shown.
void open_web_console(std::string_view path, const SystemBrowser& browser);

// The page of every path that matches no chat route: renders nothing, hands its path to the web
// console once per instance, then goes back one history entry.
struct NotFound {
  std::vector<std::string> segments;

  bool operator==(const NotFound&) const = default;
  framework::Node render() const;
};

} // namespace trelm_chat
