#pragma once
// The console's realtime context and bridge. The bridge has nothing to carry yet: it starts one
// task that ends at once, opens no socket and calls no server function; the context's values
// stay at zero. The conversation's own live traffic lives with the chat, not here.
//
// UI thread only.

#include "framework/dom/node.hpp"
#include "framework/reactive/signal.hpp"

#include <array>
#include <cstdint>

namespace ui::console::realtime {

// Three values reserved for the console's live updates, created at zero.
struct Realtime {
  std::array<framework::Signal<std::int64_t>, 3> values;

  bool operator==(const Realtime&) const = default;
};

// Hook: on the first render creates `Realtime` and provides it to the caller's subtree; returns
// the same context on every render.
Realtime use_realtime_provider();

// Requires `Session` and `Realtime` above it. Renders nothing.
struct RealtimeBridge {
  bool operator==(const RealtimeBridge&) const = default;
  framework::Node render() const;
};

} // namespace ui::console::realtime
