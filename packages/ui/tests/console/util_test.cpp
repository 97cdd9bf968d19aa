/*
 * Pins the console's text helpers case by case: cleaning service error texts, provider labels and
 * the splitting behind them, residency badges, euro and thousands formatting, and country-code
 * normalisation with the flag drawings looked up from it. Most tests are tables of input and
 * expected output. Each failure message streams the input, so the failing row is named.
 */
#include "ui/console/util.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::console::util {
namespace {

using Pieces = std::vector<std::string>;

TEST(ServerErrorText, ShowsAServiceErrorsMessageAndOtherFailuresWhole) {
  using api::ServiceCallError;
  struct Case {
    ServiceCallError error;
    std::string_view expected;
  };
  // A server error shows only its trimmed message, and a blank message shows nothing. In these
  // rows neither the status code nor the JSON details appear in the text.
  const Case cases[] = {
      {ServiceCallError::server_error("Quota exceeded", 429), "Quota exceeded"},
      {ServiceCallError::server_error("  Quota exceeded\n", 429), "Quota exceeded"},
      {ServiceCallError::server_error("   ", 500), ""},
      {ServiceCallError::server_error("Bad input", 400, nlohmann::json{{"field", "email"}}),
       "Bad input"},
      // A message with its own details group keeps it: the cut falls at the last group.
      {ServiceCallError::server_error("bad (details: x)", 400), "bad (details: x)"},
      {ServiceCallError::server_error("HTTP 502: <html>bad gateway</html>", 502),
       "HTTP 502: <html>bad gateway</html>"},
      // Transport failures keep their prefix and lose the trailing blank.
      {ServiceCallError::request("error sending request: connection refused"),
       "error reaching server to call server function: error sending request: connection "
       "refused"},
      {ServiceCallError::deserialization("expected value at line 1 column 1"),
       "error deserializing server function results: expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    // display_text() is streamed so that a failure shows the full text the cleaning started from.
    EXPECT_EQ(server_error_text(c.error), c.expected) << c.error.display_text();
  }
}

TEST(ServerErrorText, CleansDisplayTextsOfEveryShape) {
  struct Case {
    std::string_view display_text;
    std::string_view expected;
  };
  // The cleaning strips the exact prefix "error running server function: " and then cuts one final
  // " (details: …)" group, but only when that group closes the text. So "bad (details: x)
  // (details: None)" loses only its last group. Trimming also removes Unicode spaces such as
  // U+00A0, U+3000 and U+2003.
  const Case cases[] = {
      {"error running server function: bad (details: x) (details: None)", "bad (details: x)"},
      // Details that do not end the text are not cut.
      {"error running server function: a (details: b", "a (details: b"},
      {"error running server function: a (details: b) and more", "a (details: b) and more"},
      // A closing parenthesis without a details group is kept.
      {"error running server function: limit (per day)", "limit (per day)"},
      // Unicode white space around the text and around the message.
      {"\u00A0\u3000error running server function: \u2003Quota (details: None)\n", "Quota"},
      // The prefix counts only at the very start and only whole.
      {"Error running server function: X", "Error running server function: X"},
      {"error running server function:X", "error running server function:X"},
      {"", ""},
      {"  \t ", ""},
  };
  for (const auto& c : cases) {
    // PrintToString quotes and escapes the input, so invisible characters stay readable in a
    // failure.
    EXPECT_EQ(server_error_text(c.display_text), c.expected)
        << testing::PrintToString(c.display_text);
  }
}

TEST(ProviderLabel, KnownIdsByExactMatchOthersTitleCasedPerPiece) {
  struct Case {
    std::string_view id;
    std::string_view expected;
  };
  // Known ids match only in lowercase, so "Azure" falls through. Other ids split on both '_' and
  // '-'; each piece gets an upper-cased first letter and a lowered rest, and the pieces rejoin
  // with '-'. So "aws_bedrock" gives "Aws-Bedrock", and "-x_" gives "-X-" with its empty end
  // pieces kept.
  const Case cases[] = {
      {"azure", "Azure OpenAI"},
      {"vertex", "Vertex"},
      {"openai", "OpenAI"},
      {"mistral", "Mistral"},
      {"scaleway", "Scaleway"},
      {"Azure", "Azure"},
      {"OPENAI", "Openai"},
      {"aws_bedrock", "Aws-Bedrock"},
      {"a--b", "A--B"},
      {"-x_", "-X-"},
      {"", ""},
      {"\u00DFeta-\u00C9COLE", "SSeta-\u00C9cole"}, // ß upper-cases to two letters
  };
  for (const auto& c : cases)
    EXPECT_EQ(provider_label(c.id), c.expected) << c.id;
}

TEST(SplitHelpers, CutKeepingEmptyPiecesAndCapitaliseTheFirstCharacter) {
  // split_title_case splits on '_' and '-' alike and lowers the rest of each piece, so "AWS"
  // becomes "Aws".
  EXPECT_EQ(split_title_case("AWS_bedrock-x"), (Pieces{"Aws", "Bedrock", "X"}));
  // Empty input yields one empty piece, not an empty vector.
  EXPECT_EQ(split_title_case(""), (Pieces{""}));

  struct Case {
    std::string_view text;
    char32_t separator;
    Pieces expected;
  };
  // split_capitalized splits on the one given code point and upper-cases only the first character,
  // leaving the rest as written. In every row, n separators give n + 1 pieces, so "_" gives two
  // empty pieces.
  const Case cases[] = {
      {"person_name", U'_', {"Person", "Name"}},
      {"iban_CODE", U'_', {"Iban", "CODE"}}, // the rest keeps its case
      {"a__b", U'_', {"A", "", "B"}},
      {"_", U'_', {"", ""}},
      {"", U'_', {""}},
      {"\u00DFa_x", U'_', {"SSa", "X"}},
      {"one\u00B7two", U'\u00B7', {"One", "Two"}}, // a separator of two bytes
      {"a-b", U'_', {"A-b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_capitalized(c.text, c.separator), c.expected) << c.text;
  }
}

TEST(ResidencyBadge, ToneAndLabelByOwnerAndRegion) {
  struct Case {
    bool owner_is_eu;
    std::string_view region;
    ResidencyBadge expected;
  };
  // An EU owner wins whatever the region. Otherwise only a region equal to "eu", ignoring case,
  // gets the amber tone. Anything else, even " eu" with its leading blank, is shown untrimmed
  // after "non-EU · ".
  const Case cases[] = {
      {true, "us-east", {"t-canal", "EU sovereign"}},
      {true, "", {"t-canal", "EU sovereign"}},
      {false, "eu", {"t-amber", "EU-region \u00B7 US-owned"}},
      {false, "EU", {"t-amber", "EU-region \u00B7 US-owned"}},
      {false, "Eu", {"t-amber", "EU-region \u00B7 US-owned"}},
      {false, "eu-west", {"t-oxide", "non-EU \u00B7 eu-west"}},
      {false, " eu", {"t-oxide", "non-EU \u00B7  eu"}},
      {false, "us", {"t-oxide", "non-EU \u00B7 us"}},
      {false, "", {"t-oxide", "non-EU \u00B7 "}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(residency_badge(c.owner_is_eu, c.region), c.expected) << c.region;
  }
}

TEST(FormatEur, SignEuroAndFigure) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    double amount;
    std::string_view expected;
  };
  // Below one cent in magnitude the figure keeps four decimals: 0.004 gives 0.0040 and 1e-300
  // gives 0.0000. From 0.01 up it keeps two. Negative zero and NaN show no sign. 0.125 is an exact
  // binary tie, so it really tests the rounding rule, and 999.999 rounds into a new thousands
  // group.
  const Case cases[] = {
      {0.0, "\u20AC0.00"},
      {-0.0, "\u20AC0.00"},
      {0.004, "\u20AC0.0040"},
      {-0.004, "-\u20AC0.0040"},
      {0.005, "\u20AC0.0050"},
      {1e-300, "\u20AC0.0000"},
      {0.01, "\u20AC0.01"},
      {0.125, "\u20AC0.13"}, // half away from zero
      {-0.125, "-\u20AC0.13"},
      {2.5, "\u20AC2.50"},
      {999.999, "\u20AC1,000.00"},
      {1234.5, "\u20AC1,234.50"},
      {-1234567.891, "-\u20AC1,234,567.89"},
      {nan, "\u20AC0.00"},
      {-nan, "\u20AC0.00"},
      {infinity, "\u20AC92,233,720,368,547,758.07"},
      {-infinity, "-\u20AC92,233,720,368,547,758.07"},
      {1e300, "\u20AC92,233,720,368,547,758.07"},
  };
  // Infinities and 1e300 print 9,223,372,036,854,775,807 read as cents, which is the int64 maximum
  // seen in the next test, so out-of-range amounts land on that figure with their sign.
  for (const auto& c : cases)
    EXPECT_EQ(format_eur(c.amount), c.expected) << c.amount;
}

TEST(GroupThousands, CommasBetweenGroupsOfThree) {
  struct Case {
    std::int64_t value;
    std::string_view expected;
  };
  // The int64 minimum, whose magnitude exceeds the maximum by one, must still print all its digits
  // and its sign.
  const Case cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {-1, "-1"},
      {100000, "100,000"},
      {1000000, "1,000,000"},
      {-1234567, "-1,234,567"},
      {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
      {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(group_thousands(c.value), c.expected) << c.value;
}

TEST(NormalizeCountryCode, AssignedCodesEuAndUk) {
  struct Case {
    std::string_view code;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {" uk ", "GB"},
      {"uK", "GB"},
      {"eu", "EU"},
      {"fr", "FR"},
      {"\u00A0de\t", "DE"},
      {"ZW", "ZW"},
      {"AD", "AD"},
      {"\u017Fe", "SE"}, // the long s upper-cases to S, by full Unicode upper-casing
      {"XK", std::nullopt},
      {"XX", std::nullopt},
      {"USA", std::nullopt},
      {"1A", std::nullopt},
      {"", std::nullopt},
      {"u", std::nullopt},
      {"\u00C9S", std::nullopt},
      {"e u", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_country_code(c.code), c.expected) << testing::PrintToString(c.code);
  }
}

TEST(NormalizeCountryCode, TheAssignedListHasEveryOfficialCodeOnce) {
  // The checks below depend on each other. Being sorted makes adjacent_find enough to rule out any
  // duplicate, and it also makes binary_search valid for the reserved codes.
  const auto codes = assigned_country_codes();
  // 249 entries. EU and UK are accepted by normalize_country_code, yet the reserved loop below
  // checks that they are not in this list.
  EXPECT_EQ(codes.size(), 249U);
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
  EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end());
  for (const std::string_view code : codes) {
    // Every listed code must map to itself, so trimming, upper-casing and the UK rule leave
    // official codes unchanged.
    EXPECT_EQ(normalize_country_code(code), std::string(code)) << code;
  }
  for (const std::string_view reserved : {"UK", "EU", "XK", "EA", "IC", "DG", "AN", "YU"}) {
    EXPECT_FALSE(std::binary_search(codes.begin(), codes.end(), reserved)) << reserved;
  }
}

TEST(FlagView, LabelFromTheCodeAsGivenDrawingFromTheNormalisedCode) {
  const std::string_view placeholder = flag_drawing(std::nullopt);
  struct Case {
    std::string_view code;
    std::string_view label;
    std::string_view drawing_of; // empty: the placeholder
  };
  // The label uses the trimmed, upper-cased code without the UK-to-GB mapping, while the drawing
  // uses the mapped code. JP is a valid code with no drawing, so it gets its own label but the
  // placeholder.
  const Case cases[] = {
      {"fr", "FR flag", "FR"}, {" uk ", "UK flag", "GB"},        {"eu", "EU flag", "EU"},
      {"JP", "JP flag", ""},   {"XX", "Unspecified region", ""}, {"", "Unspecified region", ""},
  };
  for (const auto& c : cases) {
    const FlagView view = flag_view(c.code);
    EXPECT_EQ(view.aria_label, c.label) << c.code;
    const std::string_view expected =
        c.drawing_of.empty() ? placeholder : flag_drawing(c.drawing_of);
    EXPECT_EQ(view.svg, expected) << c.code;
  }
}

TEST(FlagDrawing, EveryDrawingIsACompleteSvgOnTheSharedCanvas) {
  // Every drawing, the placeholder included, must begin with this shared 30 by 20 canvas and a
  // full-size background rect.
  const std::string_view open = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" "
                                "preserveAspectRatio=\"none\"><rect width=\"30\" height=\"20\" "
                                "fill=\"#";
  const std::string_view codes[] = {"US", "EU", "GB", "FR", "DE", "NL", "BE", "IT",
                                    "ES", "IE", "AT", "PT", "PL", "CZ", "HU", "RO",
                                    "LU", "SE", "DK", "FI", "NO", "IS", "CH", "CN"};
  const std::string_view placeholder = flag_drawing(std::nullopt);
  // Drawings seen so far. Counting the current one among them shows that all 24 are distinct.
  std::vector<std::string_view> seen;
  for (const std::string_view code : codes) {
    const std::string_view svg = flag_drawing(code);
    EXPECT_NE(svg, placeholder) << code;
    EXPECT_TRUE(svg.starts_with(open)) << code;
    EXPECT_TRUE(svg.ends_with("</svg>")) << code;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), svg), 0) << code;
    seen.push_back(svg);
  }
  EXPECT_TRUE(placeholder.starts_with(open));
  EXPECT_NE(placeholder.find("fill=\"#1B2430\""), std::string_view::npos);
  // A valid code without a drawing of its own falls back to the placeholder.
  EXPECT_EQ(flag_drawing("JP"), placeholder);
}

} // namespace
} // namespace ui::console::util
