#pragma once
// A link into the organisation console. It looks like an ordinary anchor (hovering or copying it
// shows the in-app path), but a click never lets the web view follow it: a console path opens on
// the service's web origin in the system browser, as the catch-all page would open it, while the
// window stays exactly where it is (no route change, so the open conversation keeps its field,
// transcript, socket and a streaming answer). A path the app shows itself is pushed on the router.
//
// UI thread only. Needs the router's navigator from an ancestor; uses the `SystemBrowser` provided
// above it, or the system's.

#include "framework/dom/node.hpp"
#include "framework/reactive/hooks.hpp"

#include <string>

namespace ui::console {

struct ConsoleLink {
  std::string href; // the in-app path, e.g. "/console/billing"
  std::string cls;  // the anchor's "class"
  framework::Node children;
  // Called once a click has handed the path on (to the browser, or to the router).
  framework::Callback<void()> on_follow;

  framework::Node render() const;
};

} // namespace ui::console
