#pragma once
// The hand-off to the web console: a console path (with its query, when it has one) opens on the
// service's web origin in the system browser, started with the URL as its one argument.
//
// UI thread only.

#include <functional>
#include <string>
#include <string_view>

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

} // namespace ui::console
