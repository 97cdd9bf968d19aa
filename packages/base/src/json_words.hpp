#pragma once
// Eight bytes at a time: runs of plain text (string contents, ASCII) are passed over a word at a
// time, with a few integer operations per word instead of a test per byte.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace base::json::words {

inline constexpr std::uint64_t every_byte(unsigned char byte) {
  return 0x0101010101010101ULL * byte;
}

inline std::uint64_t load(std::string_view text, std::size_t index) {
  std::uint64_t word = 0;
  std::memcpy(&word, text.data() + index, sizeof word);
  return word;
}

// The high bit of some byte is set exactly when a byte of `word` is below `limit` (at most 0x80):
// a borrow may mark a byte above a marked one as well, never one alone.
inline constexpr std::uint64_t bytes_below(std::uint64_t word, unsigned char limit) {
  return (word - every_byte(limit)) & ~word & every_byte(0x80);
}

inline constexpr std::uint64_t bytes_equal(std::uint64_t word, unsigned char byte) {
  return bytes_below(word ^ every_byte(byte), 1);
}

// The index of the first quote, backslash or control character from `index` (the size of the
// text when there is none); `high_bits` collects the high bits of the bytes passed (and maybe of a
// few after them), a byte outside ASCII being one with its high bit set.
inline std::size_t find_string_stop(std::string_view text, std::size_t index,
                                    std::uint64_t& high_bits) {
  while (text.size() - index >= sizeof(std::uint64_t)) {
    const std::uint64_t word = load(text, index);
    high_bits |= word;
    const std::uint64_t stops =
        bytes_equal(word, '"') | bytes_equal(word, '\\') | bytes_below(word, 0x20);
    if (stops != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return index + static_cast<std::size_t>(std::countr_zero(stops)) / 8;
      }
      break;
    }
    index += sizeof(std::uint64_t);
  }
  for (; index < text.size(); ++index) {
    const auto c = static_cast<unsigned char>(text[index]);
    if (c == '"' || c == '\\' || c < 0x20) {
      break;
    }
    high_bits |= c;
  }
  return index;
}

// The index of the first whole word from `index` that holds a byte outside ASCII (or of the last,
// partial word).
inline std::size_t skip_ascii_words(std::string_view text, std::size_t index) {
  while (text.size() - index >= sizeof(std::uint64_t) &&
         (load(text, index) & every_byte(0x80)) == 0) {
    index += sizeof(std::uint64_t);
  }
  return index;
}

} // namespace base::json::words
