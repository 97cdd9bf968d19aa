#pragma once
// UTF-8: encoding a code point, decoding the next one with its length, character boundaries and
// the first fault of ill-formed text. Every function accepts any bytes. Inline, because the JSON
// reader checks each string it reads with them. Pure; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base::utf8 {

// U+FFFD, what ill-formed text and values that are no character become.
inline constexpr char32_t kReplacementCharacter = U'\uFFFD';
inline constexpr std::string_view kReplacementCharacterUtf8 = "\xEF\xBF\xBD";

// A byte that continues a character (10xxxxxx) rather than starting one.
constexpr bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

// Whether cutting `text` before `index` splits no character: the text ends there or no
// continuation byte stands there.
constexpr bool is_boundary(std::string_view text, std::size_t index) {
  return index >= text.size() || !is_continuation(text[index]);
}

// The greatest cut at most `limit` (and at most the text's size) that splits no character.
constexpr std::size_t boundary_at_or_before(std::string_view text, std::size_t limit) {
  limit = limit < text.size() ? limit : text.size();
  while (limit > 0 && !is_boundary(text, limit)) {
    --limit;
  }
  return limit;
}

struct Decoded {
  std::optional<char32_t> code_point; // none: the bytes are ill-formed here
  // The character's bytes; for ill-formed bytes, those of the maximal ill-formed part (at least 1)
  std::size_t length = 1;
  bool truncated = false; // ill-formed only because the text ends inside the character
};

// Decodes the character that starts at `offset`, which must be below text.size(). Overlong forms,
// surrogates and values above U+10FFFF are ill-formed.
constexpr Decoded decode(std::string_view text, std::size_t offset) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[offset + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return {lead, 1, false};
  }
  // The second byte's range excludes overlong forms, surrogates and values above U+10FFFF.
  std::size_t trail_count = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (lead < 0xC2 || lead > 0xF4) {
    return {std::nullopt, 1, false};
  }
  if (lead < 0xE0) {
    trail_count = 1;
  } else if (lead < 0xF0) {
    trail_count = 2;
    second_low = lead == 0xE0 ? 0xA0 : 0x80;
    second_high = lead == 0xED ? 0x9F : 0xBF;
  } else {
    trail_count = 3;
    second_low = lead == 0xF0 ? 0x90 : 0x80;
    second_high = lead == 0xF4 ? 0x8F : 0xBF;
  }
  const std::size_t available = text.size() - offset - 1;
  if (available == 0) {
    return {std::nullopt, 1, true};
  }
  if (byte(1) < second_low || byte(1) > second_high) {
    return {std::nullopt, 1, false};
  }
  char32_t code_point = ((lead & (0x3FU >> trail_count)) << 6U) | (byte(1) & 0x3FU);
  for (std::size_t k = 2; k <= trail_count; ++k) {
    if (k > available) {
      return {std::nullopt, k, true};
    }
    if (!is_continuation(static_cast<char>(byte(k)))) {
      return {std::nullopt, k, false};
    }
    code_point = (code_point << 6U) | (byte(k) & 0x3FU);
  }
  return {code_point, trail_count + 1, false};
}

// `decode` that moves `offset` past what it read: the character, or the maximal ill-formed part.
constexpr std::optional<char32_t> decode_next(std::string_view text, std::size_t& offset) {
  const Decoded decoded = decode(text, offset);
  offset += decoded.length;
  return decoded.code_point;
}

// Where the text stops being UTF-8: the valid prefix's length, with the ill-formed part there.
struct Fault {
  std::size_t index = 0;
  std::size_t length = 1;
  bool truncated = false;
};

constexpr std::optional<Fault> first_fault(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    const Decoded decoded = decode(text, offset);
    if (!decoded.code_point) {
      return Fault{offset, decoded.length, decoded.truncated};
    }
    offset += decoded.length;
  }
  return std::nullopt;
}

constexpr bool is_valid(std::string_view text) {
  return !first_fault(text);
}

// Appends the UTF-8 form of `c`; a value that is no Unicode scalar value (a surrogate, or beyond
// U+10FFFF) as U+FFFD.
inline void append(std::string& out, char32_t c) {
  const auto put = [&](char32_t value) { out.push_back(static_cast<char>(value)); };
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    c = kReplacementCharacter;
  }
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

// The bytes as text: each maximal ill-formed part replaced by U+FFFD.
inline std::string lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t offset = 0; offset < bytes.size();) {
    const Decoded decoded = decode(bytes, offset);
    if (decoded.code_point) {
      text.append(bytes.substr(offset, decoded.length));
    } else {
      text.append(kReplacementCharacterUtf8);
    }
    offset += decoded.length;
  }
  return text;
}

} // namespace base::utf8
