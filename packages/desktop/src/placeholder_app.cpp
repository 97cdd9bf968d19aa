/*
 * Renders a self-contained page: a card with the product's vector mark, a title, a lead line, a
 * button and a count of presses. The count lives in a signal created in render. Each click
 * increments it, and the count paragraph's wording is built from the signal's current value on
 * render. That paragraph is marked aria-live so screen readers announce each new wording.
 */
#include "trelm_chat/placeholder_app.hpp"

#include "framework/reactive/hooks.hpp"

#include <string>

namespace trelm_chat {
namespace {

using framework::Element;
using framework::Node;
namespace html = framework::html;
namespace svg = framework::svg;

// The window icon's drawing, as a vector mark for the page.
Node product_mark() {
  return svg::svg()
      .cls("placeholder-mark")
      .attr("viewBox", "0 0 64 64")
      .attr("aria-hidden", "true")
      .child(svg::rect()
                 .attr("width", "64")
                 .attr("height", "64")
                 .attr("rx", "12")
                 .attr("fill", "#45E0A6"),
             svg::rect()
                 .attr("x", "19")
                 .attr("y", "16")
                 .attr("width", "5")
                 .attr("height", "22")
                 .attr("fill", "#06231A"),
             svg::rect()
                 .attr("x", "39")
                 .attr("y", "26")
                 .attr("width", "5")
                 .attr("height", "22")
                 .attr("fill", "#06231A"));
}

// Chooses the wording by count: 0 gives "Not clicked yet", 1 gives "Clicked once", and 3 gives
// "Clicked 3 times".
std::string clicks_text(int clicks) {
  if (clicks == 0) {
    return "Not clicked yet";
  }
  return clicks == 1 ? "Clicked once" : "Clicked " + std::to_string(clicks) + " times";
}

} // namespace

Node PlaceholderApp::render() const {
  // The click handler captures the signal itself, and update changes the stored int through a
  // reference, so the count is kept in the signal rather than in this render.
  auto clicks = framework::use_signal(0);
  return html::main()
      .cls("placeholder")
      .child(html::section()
                 .cls("placeholder-card")
                 .child(product_mark(), html::h1().cls("placeholder-title").text("Trelm Chat"),
                        html::p()
                            .cls("placeholder-lead")
                            .text("Your organisation's AI gateway, on this desktop."),
                        html::button()
                            .cls("placeholder-button")
                            .attr("type", "button")
                            .on_click([clicks] { clicks.update([](int& n) { ++n; }); })
                            .text("Say hello"),
                        html::p()
                            .cls("placeholder-count")
                            .attr("aria-live", "polite")
                            .text(clicks_text(clicks.get()))));
}

} // namespace trelm_chat
