/*
 * Builds grey placeholder markup. The shell has a logo block, an organisation block and eight
 * navigation blocks beside a main area. That area holds a title block and a view of four cards and
 * five bars. Every block is a div with "skel-block" plus a role class, and repeated blocks are
 * keyed by their position. Both outlines carry aria-hidden="true" so assistive tools skip them.
 */
#include "ui/console/skeleton.hpp"

#include <string>
#include <vector>

namespace ui::console::skeleton {

using framework::Node;
namespace html = framework::html;

namespace {
Node block(std::string_view classes) {
  return html::div().cls("skel-block " + std::string(classes));
}

// The key is the position as decimal text, so the block at position 3 gets key "3" in whichever
// list it sits.
Node keyed_block(std::string_view classes, std::size_t position) {
  return framework::keyed(std::to_string(position), block(classes));
}
} // namespace

Node skeleton_nav_block(std::size_t position) {
  return keyed_block("skel-nav", position);
}

Node skeleton_bar_block(std::size_t position) {
  return keyed_block("skel-bar", position);
}

Node skeleton_grid_block(std::size_t position) {
  return keyed_block("skel-card", position);
}

// Makes one bar per position in the half-open range [start, end). When start is not below end the
// node has no children. For example, (0, 5) gives keys "0" to "4".
Node skeleton_bar_nodes(std::uint64_t start, std::uint64_t end) {
  std::vector<Node> bars;
  for (std::uint64_t position = start; position < end; ++position) {
    bars.push_back(skeleton_bar_block(static_cast<std::size_t>(position)));
  }
  return Node(std::move(bars));
}

Node ViewSkeleton::render() const {
  auto outline = html::div().cls("skel").attr("aria-hidden", "true");
  if (show_grid) {
    std::vector<Node> cards;
    for (std::size_t position = 0; position < 4; ++position) {
      cards.push_back(skeleton_grid_block(position));
    }
    outline.child(html::div().cls("skel-grid").children(std::move(cards)));
  }
  outline.child(skeleton_bar_nodes(0, bars));
  return outline;
}

Node ShellSkeleton::render() const {
  std::vector<Node> side = {block("skel-logo"), block("skel-org")};
  for (std::size_t position = 0; position < 8; ++position) {
    side.push_back(skeleton_nav_block(position));
  }
  return html::div()
      .cls("skel-shell")
      .attr("aria-hidden", "true")
      .child(
          html::div().cls("skel-side").children(std::move(side)),
          html::div()
              .cls("skel-main")
              .child(
                  html::div().cls("skel-top").child(block("skel-title")),
                  html::div().cls("skel-view").child(ViewSkeleton{.bars = 5, .show_grid = true})));
}

} // namespace ui::console::skeleton
