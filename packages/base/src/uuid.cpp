/*
 * Parses, prints and randomly generates 128-bit UUIDs. parse tells four spellings apart by length
 * alone: 32 bare hex digits, the 36-character hyphenated form, that form in braces, and that form
 * after "urn:uuid:". Every spelling ends in parse_digits, the last three through parse_hyphenated.
 * to_string writes the hyphenated form with lower-case digits, which parse reads back.
 */
#include "base/uuid.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

namespace base {
namespace {

constexpr std::string_view kUrnPrefix = "urn:uuid:";
// Hyphens come after 8, 4, 4 and 4 digits, which gives the groups 8-4-4-4-12.
constexpr std::array<std::size_t, 4> kHyphenPositions = {8, 13, 18, 23};

// 32 hexadecimal digits, nothing else.
std::optional<Uuid> parse_digits(std::string_view digits) {
  if (digits.size() != 32) {
    return std::nullopt;
  }
  Uuid uuid;
  for (std::size_t i = 0; i < 16; ++i) {
    const auto high = base::text::hex_digit_value(digits[2 * i]);
    const auto low = base::text::hex_digit_value(digits[2 * i + 1]);
    if (!high || !low) {
      return std::nullopt;
    }
    // Digits are read in pairs, high nibble first, so "a5" gives 10 * 16 + 5 = 165.
    uuid.bytes[i] = static_cast<std::uint8_t>(*high * 16 + *low);
  }
  return uuid;
}

// The 36-character 8-4-4-4-12 form: hyphens exactly at their four places and nowhere else.
std::optional<Uuid> parse_hyphenated(std::string_view text) {
  if (text.size() != 36) {
    return std::nullopt;
  }
  std::string digits;
  digits.reserve(32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen_place =
        std::find(kHyphenPositions.begin(), kHyphenPositions.end(), i) != kHyphenPositions.end();
    // Fails both on a missing hyphen at a hyphen place and on a hyphen anywhere else, so a "-" can
    // never stand in for a digit.
    if (hyphen_place != (text[i] == '-')) {
      return std::nullopt;
    }
    if (!hyphen_place) {
      digits.push_back(text[i]);
    }
  }
  return parse_digits(digits);
}

} // namespace

Uuid Uuid::generate_v4() {
  // The generator reads the system random source (getrandom) on every call; a thread-local
  // instance avoids re-opening it while keeping calls from several threads independent.
  thread_local boost::uuids::random_generator generator;
  // The generator sets the version and variant bits itself, and its 16 bytes are copied unchanged.
  const boost::uuids::uuid generated = generator();
  Uuid uuid;
  std::copy(generated.begin(), generated.end(), uuid.bytes.begin());
  return uuid;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  switch (text.size()) {
  case 32:
    return parse_digits(text);
  case 36:
    return parse_hyphenated(text);
  case 38:
    if (text.front() != '{' || text.back() != '}') {
      return std::nullopt;
    }
    return parse_hyphenated(text.substr(1, 36));
  // The 45 characters are the 9 of "urn:uuid:" plus the 36 of the hyphenated form. The prefix must
  // match exactly.
  case 45:
    if (!text.starts_with(kUrnPrefix)) {
      return std::nullopt;
    }
    return parse_hyphenated(text.substr(kUrnPrefix.size()));
  default:
    return std::nullopt;
  }
}

std::string Uuid::to_string() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens go before bytes 4, 6, 8 and 10, that is, after 8, 12, 16 and 20 digits, giving the
    // groups parse_hyphenated expects.
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      text.push_back('-');
    }
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return text;
}

} // namespace base
