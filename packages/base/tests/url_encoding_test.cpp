/*
 * Tests percent encoding under three named character sets, the encode_path_segment shortcut,
 * appending to an existing string, and decoding. Each table row is encoded under every set, and
 * its path-segment form is decoded back to the input, so encoding and decoding must round-trip.
 */
#include "base/url_encoding.hpp"

#include <gtest/gtest.h>

namespace {

using base::url::encode_path_segment;
using base::url::percent_decode;
using base::url::percent_encoded;

// What each named set keeps, shown on the characters where the sets differ.
TEST(PercentEncoding, EachSetKeepsItsOwnCharacters) {
  // Rows show kUnreserved as the narrowest set, kPchar also keeping the sub-delimiters, ':' and
  // '@', and kPathSegment further keeping '[', ']' and '|'.
  struct Case {
    std::string text;
    std::string segment;
    std::string pchar;
    std::string unreserved;
  };
  const Case cases[] = {
      {"conv_42-._~", "conv_42-._~", "conv_42-._~", "conv_42-._~"},
      {"a b", "a%20b", "a%20b", "a%20b"},
      {"a/b%", "a%2Fb%25", "a%2Fb%25", "a%2Fb%25"},
      {"x?y#z", "x%3Fy%23z", "x%3Fy%23z", "x%3Fy%23z"},
      {"back\\slash", "back%5Cslash", "back%5Cslash", "back%5Cslash"},
      {"caf\xc3\xa9\x7f\t", "caf%C3%A9%7F%09", "caf%C3%A9%7F%09", "caf%C3%A9%7F%09"},
      {"&=:@!$'()*+,;", "&=:@!$'()*+,;", "&=:@!$'()*+,;",
       "%26%3D%3A%40%21%24%27%28%29%2A%2B%2C%3B"},
      {"[]|\"<>^`{}", "[]|%22%3C%3E%5E%60%7B%7D", "%5B%5D%7C%22%3C%3E%5E%60%7B%7D",
       "%5B%5D%7C%22%3C%3E%5E%60%7B%7D"},
      {std::string("\0\x1f\xff", 3), "%00%1F%FF", "%00%1F%FF", "%00%1F%FF"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_encoded(c.text, base::url::kPathSegment), c.segment) << c.text;
    EXPECT_EQ(encode_path_segment(c.text), c.segment) << c.text;
    EXPECT_EQ(percent_encoded(c.text, base::url::kPchar), c.pchar) << c.text;
    EXPECT_EQ(percent_encoded(c.text, base::url::kUnreserved), c.unreserved) << c.text;
    // Decoding must restore raw bytes too, such as 0x00, 0x1F and 0xFF from "%00%1F%FF".
    EXPECT_EQ(percent_decode(c.segment), c.text) << c.text;
  }
}

TEST(PercentEncoding, AppendsToWhatIsThere) {
  std::string out = "/chat/";
  // The encoded text goes after the existing "/chat/" prefix, which is left as it was.
  base::url::append_percent_encoded(out, "a b", base::url::kPathSegment);
  EXPECT_EQ(out, "/chat/a%20b");
}

TEST(PercentEncoding, DecodingLeavesAStrayPercentAlone) {
  EXPECT_EQ(percent_decode("100%"), "100%");
  // "%zz" has no hex digits and "%4" has only one, so both stay literal, while "%2f" shows that
  // lowercase hex is decoded.
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(percent_decode("%41%2f"), "A/");
}

} // namespace
