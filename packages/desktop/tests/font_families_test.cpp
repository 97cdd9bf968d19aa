/*
 * Checks the font style sheet built from a predicate that says which families are installed, and
 * the fontconfig lookup behind that predicate on the real system.
 */
#include "trelm_chat/font_families.hpp"

#include <gtest/gtest.h>
#include <set>

namespace {

TEST(FontFamilies, TheSheetNamesTheInstalledFamiliesInTheLooksOrderBeforeTheGenericOne) {
  struct Case {
    std::set<std::string_view> installed;
    std::string sheet;
  };
  const Case cases[] = {
      {{}, ""}, // a system with none of them: only the generic families, no sheet
      {{"DejaVu Sans Mono"}, ":root{--font-mono:\"DejaVu Sans Mono\",monospace;}"},
      {{"Arial", "Cantarell", "JetBrains Mono", "Menlo"},
       ":root{--font-sans:system-ui,\"Cantarell\",\"Arial\",sans-serif;"
       "--font-mono:\"JetBrains Mono\",\"Menlo\",monospace;}"},
  };
  for (const auto& c : cases) {
    // The predicate stands in for the system lookup; in the third case Cantarell comes before
    // Arial and JetBrains Mono before Menlo, although the set holds them alphabetically, so the
    // order comes from the sheet's own list.
    EXPECT_EQ(trelm_chat::font_style_sheet(
                  [&](std::string_view family) { return c.installed.contains(family); }),
              c.sheet);
  }
}

TEST(FontFamilies, FontconfigKnowsOnlyFamiliesThatAreThere) {
  EXPECT_FALSE(trelm_chat::font_family_installed("No Such Family Trelm"));
}

} // namespace
