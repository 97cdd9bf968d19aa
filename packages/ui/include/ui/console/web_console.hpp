#pragma once
// The hand-off to the web console: a console path (with its query, when it has one) opens on the
// service's web origin in the system browser, started with the URL as its one argument.
//
// UI thread only (hand_off_path and console_path_of are pure).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::console {

// How a URL reaches the system browser; true when the browser could be started. The program uses
// xdg-open; a test provides this as a context to see the URLs instead.
struct SystemBrowser {
  std::function<bool(const std::string& url)> open;
};

// xdg-open, through no shell.
SystemBrowser system_browser();

// The `SystemBrowser` provided above the current component, or the system's. Call it during a
// render or in an event handler.
SystemBrowser current_system_browser();

// Opens the service's web origin followed by `path` through `browser`. A failure is logged as a
// WARN event with the URL; nothing is shown.
void open_web_console(std::string_view path, const SystemBrowser& browser);

// "/" and the segments joined with "/", each percent-encoded as one path segment, so a decoded
// space, "/", "%" or "?" cannot change which page the browser asks for.
std::string hand_off_path(const std::vector<std::string>& segments);

// The web console's path for an in-app path that matches no chat route, as the catch-all page
// would hand it over (the query and fragment dropped, each segment encoded again); none for a
// path that the app shows itself, or a text that is not a path.
std::optional<std::string> console_path_of(std::string_view in_app_path);

} // namespace ui::console
