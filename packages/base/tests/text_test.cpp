#include "base/text.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unicode/uchar.h>

namespace base::text {
namespace {

TEST(TextWhiteSpace, AgreesWithTheUnicodeWhiteSpacePropertyForEveryCodePoint) {
  int count = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const bool expected = u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
    ASSERT_EQ(is_white_space(c), expected) << "U+" << std::hex << static_cast<unsigned>(c);
    count += expected ? 1 : 0;
  }
  EXPECT_EQ(count, 25);
}

TEST(TextTrim, RemovesUnicodeWhiteSpaceAndNothingElse) {
  struct Case {
    std::string_view input;
    std::string_view start;
    std::string_view end;
    std::string_view both;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {" \t\r\n", "", "", ""},
      {"  a b  ", "a b  ", "  a b", "a b"},
      // NBSP, ideographic space, line separator, narrow NBSP around a word.
      {"\xC2\xA0\xE3\x80\x80x\xE2\x80\xA8\xE2\x80\xAF", "x\xE2\x80\xA8\xE2\x80\xAF",
       "\xC2\xA0\xE3\x80\x80x", "x"},
      // Zero-width space and the byte-order mark are not white space.
      {"\xE2\x80\x8Bx\xEF\xBB\xBF", "\xE2\x80\x8Bx\xEF\xBB\xBF", "\xE2\x80\x8Bx\xEF\xBB\xBF",
       "\xE2\x80\x8Bx\xEF\xBB\xBF"},
      // Ill-formed bytes are not white space and stop the trim.
      {" \xFF ", "\xFF ", " \xFF", "\xFF"},
      // A truncated white-space sequence at the end stays.
      {"x \xE3\x80", "x \xE3\x80", "x \xE3\x80", "x \xE3\x80"},
      {"\x80\x80\x80\x80 ", "\x80\x80\x80\x80 ", "\x80\x80\x80\x80", "\x80\x80\x80\x80"},
  };
  for (const auto& c : cases) {
    const auto label = testing::PrintToString(c.input);
    EXPECT_EQ(trim_start(c.input), c.start) << label;
    EXPECT_EQ(trim_end(c.input), c.end) << label;
    EXPECT_EQ(trim(c.input), c.both) << label;
  }
}

TEST(TextCase, FullMappingsWithoutLanguage) {
  struct Case {
    std::string_view input;
    std::string_view lower;
    std::string_view upper;
  };
  const Case cases[] = {
      {"", "", ""},
      {"Hello, World 42", "hello, world 42", "HELLO, WORLD 42"},
      // A capital sigma at the end of a word becomes the final form.
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91",
       "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82 \xCF\x83\xCE\xB1",
       "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91"},
      // Sharp s upper-cases to two letters; dotted capital I lower-cases to i and a combining dot.
      {"Stra\xC3\x9F"
       "e",
       "stra\xC3\x9F"
       "e",
       "STRASSE"},
      {"\xC4\xB0I", "i\xCC\x87i", "\xC4\xB0I"},
      // Ill-formed bytes are copied through and do not stop the mapping.
      {"A\xFF"
       "b\xE2\x82",
       "a\xFF"
       "b\xE2\x82",
       "A\xFF"
       "B\xE2\x82"},
  };
  for (const auto& c : cases) {
    const auto label = testing::PrintToString(c.input);
    EXPECT_EQ(to_lower(c.input), c.lower) << label;
    EXPECT_EQ(to_upper(c.input), c.upper) << label;
  }
}

TEST(TextCase, FirstCharacterHelpers) {
  struct Case {
    std::string_view input;
    std::string_view upper_first;
    std::string_view capitalize;
  };
  const Case cases[] = {
      {"", "", ""},
      {"hELLO", "HELLO", "Hello"},
      {"\xC3\x9F"
       "Ab",
       "SSAb", "SSab"}, // one character becomes two
      {"\xC3\xA9t\xC3\x89", "\xC3\x89t\xC3\x89", "\xC3\x89t\xC3\xA9"},
      {"\xC7\x86"
       "x",
       "\xC7\x84"
       "x",
       "\xC7\x84"
       "x"}, // upper case, not title case
      {"1aB", "1aB", "1ab"},
      {"\xFF"
       "aB",
       "\xFF"
       "aB",
       "\xFF"
       "ab"}, // an ill-formed first byte stays
  };
  for (const auto& c : cases) {
    const auto label = testing::PrintToString(c.input);
    EXPECT_EQ(upper_first(c.input), c.upper_first) << label;
    EXPECT_EQ(capitalize(c.input), c.capitalize) << label;
  }
}

TEST(TextClasses, AlphabeticAndNumeric) {
  struct Case {
    char32_t c;
    bool alphabetic;
    bool numeric;
  };
  const Case cases[] = {
      {U'a', true, false},      {U'\u00E9', true, false}, {U'\u4E2D', true, false},
      {U'7', false, true},      {U'\u0663', false, true}, // Arabic-Indic digit three
      {U'\u00BD', false, true},                           // vulgar fraction one half
      {U'\u2166', true, true},                            // Roman numeral seven
      {U'!', false, false},     {U' ', false, false},     {U'\u20AC', false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_alphabetic(c.c), c.alphabetic) << static_cast<unsigned>(c.c);
    EXPECT_EQ(is_numeric(c.c), c.numeric) << static_cast<unsigned>(c.c);
  }
}

TEST(TextRobustness, ArbitraryBytesKeepEveryHelperWithinItsContract) {
  std::mt19937 random(20240611);
  // Bytes biased towards lead and continuation bytes, so that most texts are ill-formed somewhere.
  const std::string_view alphabet =
      "a Z\t\x80\xBF\xC2\xA0\xCE\xA3\xE2\x80\xA8\xE3\x80\x80\xF0\x9F\xFF";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 12);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (std::size_t i = length(random); i > 0; --i)
      text.push_back(alphabet[pick(random)]);

    const std::string_view trimmed = trim(text);
    ASSERT_GE(trimmed.data(), text.data());
    ASSERT_LE(trimmed.data() + trimmed.size(), text.data() + text.size());
    ASSERT_EQ(trim(trimmed), trimmed);

    const bool valid = utf8::is_valid(text);
    for (const std::string& mapped : {to_lower(text), to_upper(text), capitalize(text)}) {
      ASSERT_EQ(utf8::is_valid(mapped), valid) << testing::PrintToString(text);
    }
    // upper_first leaves everything after the first character alone.
    std::size_t first = 0;
    if (!text.empty())
      (void)utf8::decode_next(text, first);
    ASSERT_TRUE(upper_first(text).ends_with(std::string_view(text).substr(first)));
  }
}

} // namespace
} // namespace base::text
