/*
 * Checks that Lang::from_code accepts only the seven exact lowercase two-letter codes, and that
 * codes, indices and the default follow the declared order.
 */
#include "ui/i18n/lang.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string_view>

namespace ui::i18n {
namespace {

TEST(Lang, FromCodeTakesExactlyTheSevenTwoLetterCodes) {
  struct Case {
    std::string_view code;
    std::optional<Lang> expected;
  };
  // The rows with an embedded NUL show that the whole string_view length counts: "p" plus NUL and
  // "pl" plus NUL are rejected rather than read as shorter codes.
  const Case cases[] = {
      {"en", Lang::En},
      {"fr", Lang::Fr},
      {"de", Lang::De},
      {"es", Lang::Es},
      {"it", Lang::It},
      {"pl", Lang::Pl},
      {"nl", Lang::Nl},
      {"PL", std::nullopt},
      {"EN", std::nullopt},
      {"pol", std::nullopt},
      {"en-GB", std::nullopt},
      {"p", std::nullopt},
      {"e", std::nullopt},
      {"", std::nullopt},
      {" pl", std::nullopt},
      {"pt", std::nullopt},
      {std::string_view("p\0", 2), std::nullopt},
      {std::string_view("pl\0", 3), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lang::from_code(c.code), c.expected) << testing::PrintToString(c.code);
  }
}

TEST(Lang, CodesAndIndicesFollowTheDeclaredOrder) {
  const std::string_view codes[] = {"en", "fr", "de", "es", "it", "pl", "nl"};
  for (std::size_t i = 0; i < all_langs.size(); ++i) {
    // index() must equal the position in all_langs, which is what the by-language arrays rely on.
    EXPECT_EQ(all_langs[i].index(), i);
    EXPECT_EQ(all_langs[i].code(), codes[i]);
    EXPECT_EQ(Lang::from_code(all_langs[i].code()), all_langs[i]);
  }
  // A value-initialised Lang is En.
  EXPECT_EQ(Lang{}, Lang::En);
}

} // namespace
} // namespace ui::i18n
