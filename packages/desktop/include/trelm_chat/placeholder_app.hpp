#pragma once
// The root component the program mounts until its routes exist: the product's name, its mark and
// a button whose clicks re-render the page. Renders on the UI thread.

#include "framework/dom/node.hpp"

namespace trelm_chat {

struct PlaceholderApp {
  bool operator==(const PlaceholderApp&) const = default;
  framework::Node render() const;
};

} // namespace trelm_chat
