#include "base/text.hpp"

#include "base/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <unicode/casemap.h>
#include <unicode/uchar.h>

namespace base::text {

using utf8::decode_next;

namespace {

// The code points with the Unicode White_Space property, in ascending order.
constexpr std::array<char32_t, 25> white_space_code_points = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

} // namespace

bool is_white_space(char32_t c) {
  return std::binary_search(white_space_code_points.begin(), white_space_code_points.end(), c);
}

bool is_alphabetic(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
  case U_DECIMAL_DIGIT_NUMBER:
  case U_LETTER_NUMBER:
  case U_OTHER_NUMBER:
    return true;
  default:
    return false;
  }
}

std::string_view trim_start(std::string_view text) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    std::size_t next = offset;
    const auto c = decode_next(text, next);
    if (!c || !is_white_space(*c))
      break;
    offset = next;
  }
  return text.substr(offset);
}

std::string_view trim_end(std::string_view text) {
  constexpr std::size_t max_sequence = 4;
  while (!text.empty()) {
    // Step back to the lead byte of the last character, then check that it decodes to exactly
    // the bytes up to the end.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < max_sequence && utf8::is_continuation(text[start])) {
      --start;
    }
    std::size_t next = start;
    const auto c = decode_next(text, next);
    if (!c || next != text.size() || !is_white_space(*c))
      break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string_view trim(std::string_view text) {
  return trim_end(trim_start(text));
}

namespace {

using Utf8CaseMapping = int32_t (*)(const char*, uint32_t, const char*, int32_t, char*, int32_t,
                                    icu::Edits*, UErrorCode&);

// Maps one well-formed piece of at most INT32_MAX bytes. The empty locale is the language-neutral
// root, so the result never depends on the machine's locale (no Turkish dotless i).
void map_piece(Utf8CaseMapping mapping, std::string_view piece, std::string& out) {
  if (piece.empty())
    return;
  const auto source_length = static_cast<int32_t>(piece.size());
  const std::size_t start = out.size();
  // Case mapping grows a text at most threefold; the retry below covers any surprise.
  std::size_t capacity = piece.size() * 3 + 16;
  for (int attempt = 0; attempt < 2; ++attempt) {
    capacity = std::min<std::size_t>(capacity, std::numeric_limits<int32_t>::max());
    out.resize(start + capacity);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = mapping("", 0, piece.data(), source_length, out.data() + start,
                                    static_cast<int32_t>(capacity), nullptr, status);
    if (U_SUCCESS(status)) {
      out.resize(start + static_cast<std::size_t>(written));
      return;
    }
    if (status != U_BUFFER_OVERFLOW_ERROR || written <= 0)
      break;
    capacity = static_cast<std::size_t>(written);
  }
  // Unreachable for well-formed input; keep the text rather than lose it.
  out.resize(start);
  out.append(piece);
}

// Case-maps the well-formed runs of `text` and copies ill-formed bytes through unchanged, so that
// nothing is lost or replaced.
std::string map_case(Utf8CaseMapping mapping, std::string_view text) {
  constexpr std::size_t max_piece = std::size_t{1} << 28;
  std::string out;
  out.reserve(text.size());
  std::size_t run_start = 0;
  std::size_t offset = 0;
  while (offset < text.size()) {
    std::size_t next = offset;
    const bool well_formed = decode_next(text, next).has_value();
    if (!well_formed) {
      map_piece(mapping, text.substr(run_start, offset - run_start), out);
      out.append(text.substr(offset, next - offset));
      run_start = next;
    } else if (next - run_start >= max_piece) {
      map_piece(mapping, text.substr(run_start, next - run_start), out);
      run_start = next;
    }
    offset = next;
  }
  map_piece(mapping, text.substr(run_start), out);
  return out;
}

int32_t lower_mapping(const char* locale, uint32_t options, const char* src, int32_t length,
                      char* dest, int32_t capacity, icu::Edits* edits, UErrorCode& status) {
  return icu::CaseMap::utf8ToLower(locale, options, src, length, dest, capacity, edits, status);
}

int32_t upper_mapping(const char* locale, uint32_t options, const char* src, int32_t length,
                      char* dest, int32_t capacity, icu::Edits* edits, UErrorCode& status) {
  return icu::CaseMap::utf8ToUpper(locale, options, src, length, dest, capacity, edits, status);
}

// The byte length of the first character, an ill-formed sequence counting as one character.
std::size_t first_char_length(std::string_view text) {
  std::size_t next = 0;
  if (!text.empty())
    (void)decode_next(text, next);
  return next;
}

} // namespace

std::string to_lower(std::string_view text) {
  return map_case(lower_mapping, text);
}

std::string to_upper(std::string_view text) {
  return map_case(upper_mapping, text);
}

std::string upper_first(std::string_view text) {
  const std::size_t first = first_char_length(text);
  std::string out = to_upper(text.substr(0, first));
  out.append(text.substr(first));
  return out;
}

std::string capitalize(std::string_view text) {
  const std::size_t first = first_char_length(text);
  std::string out = to_upper(text.substr(0, first));
  out += to_lower(text.substr(first));
  return out;
}

} // namespace base::text
