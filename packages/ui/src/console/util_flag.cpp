/*
 * Renders a region flag as a span with role img, labelled and filled with the SVG that flag_view
 * picks for the code.
 */
#include "ui/console/util_flag.hpp"

#include "ui/console/util.hpp"

namespace ui::console {

framework::Node Flag::render() const {
  util::FlagView view = util::flag_view(code);
  return framework::html::span()
      .cls("flag-svg " + class_name)
      .attr("role", "img")
      .attr("aria-label", std::move(view.aria_label))
      .inner_html(std::string(view.svg));
}

} // namespace ui::console
