/*
 * Builds the two line icons as SVG elements in a 24 by 24 view box. Each is stroked in the current
 * text colour with no fill, so it takes the colour of the text around it.
 */
#include "chat/icons.hpp"

namespace ui::chat {

namespace svg = framework::svg;

// A rounded 15 by 10 body whose top edge is at y 10.5, under a shackle arc of radius 4 that rises
// from that edge at x 8 and x 16.
framework::Element padlock_icon() {
  return std::move(svg::svg()
                       .attr("viewBox", "0 0 24 24")
                       .attr("fill", "none")
                       .attr("stroke", "currentColor")
                       .attr("stroke-width", "1.9")
                       .child(svg::rect()
                                  .attr("x", "4.5")
                                  .attr("y", "10.5")
                                  .attr("width", "15")
                                  .attr("height", "10")
                                  .attr("rx", "2"),
                              svg::path()
                                  .attr("d", "M8 10.5V7.5a4 4 0 0 1 8 0v3")
                                  .attr("stroke-linecap", "round")));
}

// A single closed outline with round caps and joins, drawn at stroke width 2.
framework::Element shield_icon() {
  return std::move(svg::svg()
                       .attr("viewBox", "0 0 24 24")
                       .attr("fill", "none")
                       .attr("stroke", "currentColor")
                       .attr("stroke-width", "2")
                       .child(svg::path()
                                  .attr("d", "M12 3l7 3v5c0 4.5-3 7.5-7 9-4-1.5-7-4.5-7-9V6l7-3z")
                                  .attr("stroke-linecap", "round")
                                  .attr("stroke-linejoin", "round")));
}

} // namespace ui::chat
