#pragma once
// Unicode helpers for UTF-8 text: white-space trimming, character classes and full case mapping
// (decoding and encoding themselves are in base/utf8.hpp).
//
// Every function accepts any bytes. Ill-formed UTF-8 never makes a function fail: such bytes count
// as no white space and no letter, and the case mappings copy them through unchanged.
// All functions are pure and may be called from any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base::text {

// The Unicode White_Space property (25 code points, U+0009 to U+3000).
bool is_white_space(char32_t c);
// The Unicode Alphabetic property.
bool is_alphabetic(char32_t c);
// Numeric in the Unicode sense: general category Nd, Nl or No.
bool is_numeric(char32_t c);

// The value of one hexadecimal digit (either case), or none for any other character.
constexpr std::optional<int> hex_digit_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return std::nullopt;
}

// Removes Unicode white space at the start, at the end, or at both ends.
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);

// Full Unicode case mapping without a language (so a capital sigma at the end of a word becomes
// the final form, and "ß" upper-cases to "SS").
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// The first character replaced by its full upper-case mapping (which may be several characters),
// the rest unchanged.
std::string upper_first(std::string_view text);
// The first character upper-cased and the rest lower-cased, both with full mappings.
std::string capitalize(std::string_view text);

} // namespace base::text
