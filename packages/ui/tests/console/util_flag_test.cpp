/*
 * Checks that the Flag component renders a single span with the flag-svg class, an image role, an
 * accessible label, and the inner SVG that util::flag_drawing gives for the normalised code.
 */
#include "framework/host/headless/test_app.hpp"
#include "ui/console/util.hpp"
#include "ui/console/util_flag.hpp"

#include <gtest/gtest.h>
#include <string>

namespace ui::console {
namespace {

using framework::Node;
using framework::headless::TestApp;

TEST(Flag, RendersOneLabelledImageWithTheDrawingOfItsCode) {
  struct Case {
    std::string code;
    std::string class_name;
    std::string expected_class;
    std::string label;
    std::string drawing_of; // empty: the placeholder
  };
  // The class is "flag-svg " followed by class_name, so an empty class_name leaves a trailing
  // blank. " uk" is trimmed, labelled UK and drawn as GB. JP gets its own label but the
  // placeholder drawing.
  const Case cases[] = {
      {"fr", "fi-inline", "flag-svg fi-inline", "FR flag", "FR"},
      {" uk", "", "flag-svg ", "UK flag", "GB"},
      {"JP", "x", "flag-svg x", "JP flag", ""},
      {"XX", "", "flag-svg ", "Unspecified region", ""},
      {"", "", "flag-svg ", "Unspecified region", ""},
  };
  for (const auto& c : cases) {
    TestApp app(Node(Flag{.code = c.code, .class_name = c.class_name}));
    const auto spans = app.find_all_by_tag("span");
    ASSERT_EQ(spans.size(), 1U) << c.code;
    const auto& span = spans.front();
    EXPECT_EQ(span.attr("class"), c.expected_class) << c.code;
    EXPECT_EQ(span.attr("role"), "img") << c.code;
    EXPECT_EQ(span.attr("aria-label"), c.label) << c.code;
    const std::string_view drawing = c.drawing_of.empty()
                                         ? util::flag_drawing(std::nullopt)
                                         : util::flag_drawing(std::string_view(c.drawing_of));
    // A span without inner HTML compares as empty, which fails for every row because no drawing is
    // empty.
    EXPECT_EQ(span.inner_html().value_or(""), drawing) << c.code;
  }
}

} // namespace
} // namespace ui::console
