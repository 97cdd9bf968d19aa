/*
 * Checks base::Uuid's parsing, canonical formatting and version 4 generation. The parse tests feed
 * one fixed value in each accepted spelling and in a list of near misses. Every accepted spelling
 * must format back to kCanonical, and every near miss must give no value. Generated values are
 * checked for their version and variant bits, a parse-and-format round trip, and distinctness.
 * Collecting them in a std::set needs Uuid to be ordered.
 */
#include "base/uuid.hpp"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// Every accepted form in the parse test spells these same sixteen bytes, and to_string must give
// exactly this text for each of them.
constexpr std::string_view kCanonical = "0123abcd-4567-89ef-0a1b-2c3d4e5f6789";

TEST(Uuid, ParsesTheFourFormsInEitherCase) {
  const char* forms[] = {
      "0123abcd456789ef0a1b2c3d4e5f6789",
      "0123ABCD456789EF0A1B2C3D4E5F6789",
      "0123abcd-4567-89ef-0a1b-2c3d4e5f6789",
      "0123ABCD-4567-89eF-0A1B-2C3D4E5F6789",
      "{0123abcd-4567-89ef-0a1b-2c3d4e5f6789}",
      "{0123ABCD-4567-89EF-0A1B-2C3D4E5F6789}",
      "urn:uuid:0123abcd-4567-89ef-0a1b-2c3d4e5f6789",
      "urn:uuid:0123ABCD-4567-89EF-0A1B-2C3D4E5F6789",
  };
  for (const char* form : forms) {
    const auto parsed = base::Uuid::parse(form);
    ASSERT_TRUE(parsed.has_value()) << form;
    EXPECT_EQ(parsed->to_string(), kCanonical) << form;
  }
}

// Each entry differs from an accepted form in one respect only, so a parser that is lenient in
// that respect fails here; the note beside each entry names the respect.
TEST(Uuid, RefusesEverythingElse) {
  const char* refused[] = {
      "",
      "0123abcd456789ef0a1b2c3d4e5f678",                 // 31 digits
      "0123abcd456789ef0a1b2c3d4e5f67890",               // 33 digits
      "0123abcd456789ef0a1b2c3d4e5f678g",                // not hexadecimal
      "0123abcd-456789ef-0a1b-2c3d4e5f6789-",            // hyphens misplaced
      "0123abcd+4567-89ef-0a1b-2c3d4e5f6789",            // wrong separator
      "0123abcd-4567-89ef-0a1b2c3d-4e5f6789",            // hyphens misplaced, right count
      "{0123abcd-4567-89ef-0a1b-2c3d4e5f6789",           // 37: brace missing
      "(0123abcd-4567-89ef-0a1b-2c3d4e5f6789)",          // other brackets
      "{0123abcd456789ef0a1b2c3d4e5f6789}",              // braces around the digit form
      "URN:UUID:0123abcd-4567-89ef-0a1b-2c3d4e5f6789",   // prefix in capitals
      "urn:uuid:0123abcd456789ef0a1b2c3d4e5f6789",       // prefix with the digit form
      "urn:uuid:{0123abcd-4567-89ef-0a1b-2c3d4e5f6789}", // prefix with braces
      " 0123abcd-4567-89ef-0a1b-2c3d4e5f6789",           // blank in front
      "0123abcd-4567-89ef-0a1b-2c3d4e5f6789 ",           // blank behind
      "-0123abc-4567-89ef-0a1b-2c3d4e5f6789",            // sign-like start
  };
  for (const char* text : refused) {
    EXPECT_FALSE(base::Uuid::parse(text).has_value()) << text;
  }
}

TEST(Uuid, FormatsLowerCaseHyphenated) {
  base::Uuid uuid;
  for (std::size_t i = 0; i < uuid.bytes.size(); ++i) {
    // Bytes 0xf0 to 0xff give each byte two different digits, both mostly letters, so the expected
    // text shows both the byte order and the lower case.
    uuid.bytes[i] = static_cast<std::uint8_t>(0xf0 + i);
  }
  EXPECT_EQ(uuid.to_string(), "f0f1f2f3-f4f5-f6f7-f8f9-fafbfcfdfeff");
  EXPECT_EQ(base::Uuid{}.to_string(), "00000000-0000-0000-0000-000000000000");
  EXPECT_TRUE(base::Uuid{}.is_nil());
}

TEST(Uuid, GeneratesDistinctVersionFourValuesThatRoundTrip) {
  std::set<base::Uuid> seen;
  for (int i = 0; i < 64; ++i) {
    const base::Uuid uuid = base::Uuid::generate_v4();
    // The high nibble of byte 6 holds the version, and the top two bits of byte 8 must be binary
    // 10, which is 0x80 after masking with 0xc0.
    EXPECT_EQ(uuid.bytes[6] >> 4, 4);      // version 4
    EXPECT_EQ(uuid.bytes[8] & 0xc0, 0x80); // RFC 4122 variant
    EXPECT_EQ(base::Uuid::parse(uuid.to_string()), uuid);
    seen.insert(uuid);
  }
  // Sixty-four entries in the set means that no two generated values compared equal.
  EXPECT_EQ(seen.size(), 64u);
}

} // namespace
