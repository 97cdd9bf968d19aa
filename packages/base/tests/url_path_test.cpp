/*
 * Compares encode_path_piece with encode_path_segment: a piece keeps '/', '%' and '\' as given,
 * while a segment encodes them. Both forms encode space, '?', '#', control bytes and bytes outside
 * ASCII, and keep the sub-delimiters.
 */
#include "base/url_path.hpp"

#include <gtest/gtest.h>

namespace {

using base::url::encode_path_piece;
using base::url::encode_path_segment;
using base::url::percent_decode;

TEST(UrlPath, APieceKeepsSlashAndPercentASegmentEncodesThem) {
  struct Case {
    std::string text;
    std::string piece;
    std::string segment;
  };
  const Case cases[] = {
      {"conv_42", "conv_42", "conv_42"},
      {"a b", "a%20b", "a%20b"},
      {"a/b%", "a/b%", "a%2Fb%25"},
      {"x?y#z", "x%3Fy%23z", "x%3Fy%23z"},
      {"back\\slash", "back\\slash", "back%5Cslash"},
      {"caf\xc3\xa9\x7f\t", "caf%C3%A9%7F%09", "caf%C3%A9%7F%09"},
      {"&=:@!$'()*+,;", "&=:@!$'()*+,;", "&=:@!$'()*+,;"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_path_piece(c.text), c.piece) << c.text;
    EXPECT_EQ(encode_path_segment(c.text), c.segment) << c.text;
    // Only the segment form is checked to decode back to the input.
    EXPECT_EQ(percent_decode(c.segment), c.text) << c.text;
  }
}

TEST(UrlPath, DecodingLeavesAStrayPercentAlone) {
  // The same stray-percent cases as the encoding test, reached here through url_path.hpp.
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(percent_decode("%41%2f"), "A/");
}

} // namespace
