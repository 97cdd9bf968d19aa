#pragma once
// Grey outlines shown while the signed-in area waits for its first data. Their look comes from the
// console style sheet; they carry no text and are hidden from assistive technology.
//
// UI thread only.

#include "framework/dom/node.hpp"

#include <cstddef>
#include <cstdint>

namespace ui::console::skeleton {

// One keyed placeholder block at `position` ("0", "1", ...).
framework::Node skeleton_nav_block(std::size_t position);
framework::Node skeleton_bar_block(std::size_t position);
framework::Node skeleton_grid_block(std::size_t position);

// The bars for positions `start` up to `end` - 1, in order.
framework::Node skeleton_bar_nodes(std::uint64_t start, std::uint64_t end);

// A view's outline: a grid of four cards (when `show_grid`), then `bars` bars.
struct ViewSkeleton {
  std::uint64_t bars = 0;
  bool show_grid = false;

  bool operator==(const ViewSkeleton&) const = default;
  framework::Node render() const;
};

// The whole page's outline: a side column and a main column holding a ViewSkeleton.
struct ShellSkeleton {
  bool operator==(const ShellSkeleton&) const = default;
  framework::Node render() const;
};

} // namespace ui::console::skeleton
