#pragma once
// A link into the organisation console. It looks like an ordinary anchor (hovering or copying it
// shows the in-app path), but a click never lets the web view follow it: it pushes the path on the
// UI router, whose catch-all page hands console paths to the system browser and steps back.
//
// UI thread only. Needs the router's navigator from an ancestor.

#include "framework/dom/node.hpp"

#include <string>

namespace ui::console {

struct ConsoleLink {
  std::string href; // the in-app path, e.g. "/console/billing"
  std::string cls;  // the anchor's "class"
  framework::Node children;

  framework::Node render() const;
};

} // namespace ui::console
