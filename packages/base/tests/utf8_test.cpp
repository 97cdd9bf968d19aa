#include "base/utf8.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>

namespace base::utf8 {
namespace {

TEST(Utf8Decode, EveryScalarValueRoundTripsThroughAppendAndDecode) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF)
      continue;
    std::string bytes;
    append(bytes, c);
    const Decoded decoded = decode(bytes, 0);
    ASSERT_EQ(decoded.code_point, std::optional<char32_t>(c));
    ASSERT_EQ(decoded.length, bytes.size());
    ASSERT_TRUE(is_valid(bytes));
  }
}

// Each ill-formed sequence is read as its maximal ill-formed part, and the first fault of a text
// is where its valid prefix ends.
TEST(Utf8Decode, IllFormedSequencesAreReadByTheirMaximalPart) {
  struct Case {
    std::string_view bytes;
    std::size_t length;
    bool truncated;
  };
  const Case cases[] = {
      {"\x80", 1, false},             // lone continuation byte
      {"\xC0\x80", 1, false},         // overlong lead
      {"\xE0\x80\x80", 1, false},     // overlong three-byte form: second byte out of range
      {"\xED\xA0\x80", 1, false},     // surrogate
      {"\xF4\x90\x80\x80", 1, false}, // above U+10FFFF
      {"\xF5\x80", 1, false},         // lead byte never used
      {"\xE2\x82", 2, true},          // truncated at the end of the text
      {"\xE2\x82"
       "A",
       2, false}, // cut short by an ASCII letter, which stays for the next character
      {"\xF0\x9F\x98", 3, true},
      {"\xF0\x9F\x98 ", 3, false},
  };
  for (const auto& c : cases) {
    const auto shown = testing::PrintToString(c.bytes);
    const Decoded decoded = decode(c.bytes, 0);
    EXPECT_EQ(decoded.code_point, std::nullopt) << shown;
    EXPECT_EQ(decoded.length, c.length) << shown;
    EXPECT_EQ(decoded.truncated, c.truncated) << shown;

    std::size_t offset = 0;
    EXPECT_EQ(decode_next(c.bytes, offset), std::nullopt) << shown;
    EXPECT_EQ(offset, c.length) << shown;

    const std::string text = "ok \xC3\xA9 " + std::string(c.bytes);
    const auto fault = first_fault(text);
    ASSERT_TRUE(fault) << shown;
    EXPECT_EQ(fault->index, 6U) << shown;
    EXPECT_EQ(fault->length, c.length) << shown;
    EXPECT_EQ(fault->truncated, c.truncated) << shown;
    EXPECT_FALSE(is_valid(text)) << shown;
  }
  EXPECT_EQ(first_fault("plain, d\xC3\xA9j\xC3\xA0 vu \xF0\x9F\x98\x80"), std::nullopt);
  EXPECT_EQ(first_fault(""), std::nullopt);
}

TEST(Utf8Append, ValuesThatAreNoCharacterBecomeTheReplacementCharacter) {
  for (char32_t c :
       {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    std::string out = "x";
    append(out, c);
    EXPECT_EQ(out, "x" + std::string(kReplacementCharacterUtf8)) << static_cast<unsigned>(c);
  }
}

TEST(Utf8Lossy, ReplacesEachIllFormedPartOnce) {
  EXPECT_EQ(lossy("a\xE2\x82"
                  "b\xF0\x9F\x98\x80\xFF\xFE"),
            "a\xEF\xBF\xBD"
            "b\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(lossy("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(Utf8Boundary, CutsNeverSplitACharacter) {
  // "a" (1 byte), "é" (2), "€" (3), "😀" (4): boundaries at 0, 1, 3, 6 and 10.
  const std::string_view text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::size_t expected_cut[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 10};
  for (std::size_t limit = 0; limit < std::size(expected_cut); ++limit) {
    const bool boundary = limit == 0 || limit == 1 || limit == 3 || limit == 6 || limit >= 10;
    EXPECT_EQ(is_boundary(text, limit), boundary) << limit;
    EXPECT_EQ(boundary_at_or_before(text, limit), expected_cut[limit]) << limit;
  }
  // Continuation bytes without a lead byte never make a cut run past the start.
  EXPECT_EQ(boundary_at_or_before("\x80\x80\x80", 2), 0U);
}

} // namespace
} // namespace base::utf8
