#include "base/url_path.hpp"

#include "base/text.hpp"

namespace base::url {
namespace {

bool in_path_encode_set(unsigned char byte) {
  if (byte <= 0x20 || byte >= 0x7F) {
    return true; // C0 controls, the space, DEL and every byte of a non-ASCII character
  }
  constexpr std::string_view kSpecial = "\"#<>?^`{}";
  return kSpecial.find(static_cast<char>(byte)) != std::string_view::npos;
}

// Characters that the path percent-encode set leaves alone but that would split, end or escape a
// segment: the separator itself, the escape character and the backslash that browsers read as
// "/".
bool splits_segment(unsigned char byte) {
  return byte == '/' || byte == '%' || byte == '\\';
}

// `text` with every byte for which `encode` holds written as "%XX".
template <class EncodeSet> std::string percent_encode(std::string_view text, EncodeSet encode) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (encode(byte)) {
      out += '%';
      out += kHex[byte >> 4U];
      out += kHex[byte & 0x0FU];
    } else {
      out += c;
    }
  }
  return out;
}

} // namespace

std::string encode_path_piece(std::string_view piece) {
  return percent_encode(piece, in_path_encode_set);
}

std::string encode_path_segment(std::string_view segment) {
  return percent_encode(
      segment, [](unsigned char byte) { return in_path_encode_set(byte) || splits_segment(byte); });
}

std::string percent_decode(std::string_view piece) {
  std::string out;
  out.reserve(piece.size());
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] == '%' && i + 2 < piece.size()) {
      auto high = base::text::hex_digit_value(piece[i + 1]);
      auto low = base::text::hex_digit_value(piece[i + 2]);
      if (high && low) {
        out += static_cast<char>(*high * 16 + *low);
        i += 2;
        continue;
      }
    }
    out += piece[i];
  }
  return out;
}

} // namespace base::url
