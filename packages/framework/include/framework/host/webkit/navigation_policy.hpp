#pragma once
// What the web view does with a navigation: it never leaves the app page; links to the web or to
// mail go to the system browser. Pure; any thread.

#include <string>
#include <string_view>

namespace framework::host::webkit {

enum class NavigationDecision {
  Load,           // the app page itself, once: a reload would lose the mounted UI
  OpenExternally, // hand the URI to the system browser and stay
  Ignore,
};

struct NavigationRequest {
  std::string uri;
  bool link_activation = false; // the member activated a link
  bool new_window = false;      // the page asked for a new window
  bool app_page_loaded = false; // the app page has been let in before

  bool operator==(const NavigationRequest&) const = default;
};

NavigationDecision decide_navigation(const NavigationRequest& request);

// Whether the URI's scheme is http, https or mailto (in any case) and the URI parses.
bool opens_in_system_browser(std::string_view uri);

} // namespace framework::host::webkit
