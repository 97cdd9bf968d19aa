#pragma once
// The runner block of the chat page's sidebar: whether one of the member's runners is online,
// registering a new runner under a name, and its install token shown once with a copy button
// (and, outside the desktop program, the command that starts a standalone runner with it).
//
// Requires `Session` above it. UI thread only.

#include "framework/dom/node.hpp"

namespace ui::chat::runners {

struct RunnerPanel {
  // Set by the desktop program, which runs its own runner: no install command, no download link.
  bool desktop = false;

  bool operator==(const RunnerPanel&) const = default;
  framework::Node render() const;
};

} // namespace ui::chat::runners
