#pragma once
// A suspense boundary: shows `children`, or `fallback` while any instance below it (and not below
// a nearer boundary) is suspended on a pending resource. The children stay mounted meanwhile, so
// their resources keep loading; they are shown again once every suspended instance renders.

#include "framework/dom/node.hpp"

namespace framework {

struct Suspense {
  static constexpr detail::Builtin builtin = detail::Builtin::Suspense;
  Node fallback;
  Node children;
  Node render() const { return children; }
};

// What a suspended render returns. The runtime keeps the instance's previous output while it is
// suspended, so the value only ends the render.
inline Node suspended() {
  return Node();
}

} // namespace framework
