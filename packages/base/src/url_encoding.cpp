#include "base/url_encoding.hpp"

#include "base/text.hpp"

namespace base::url {

// Boost.URL's own encode requires "%" to be encoded; the Markdown writer's link attributes keep
// it, so the loop is ours and only the sets come from Boost.URL.
void append_percent_encoded(std::string& out, std::string_view text, const KeptBytes& kept) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (char c : text) {
    if (kept(c)) {
      out += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4U];
      out += kHex[byte & 0x0FU];
    }
  }
}

std::string percent_encoded(std::string_view text, const KeptBytes& kept) {
  std::string out;
  out.reserve(text.size());
  append_percent_encoded(out, text, kept);
  return out;
}

std::string encode_path_segment(std::string_view segment) {
  return percent_encoded(segment, kPathSegment);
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
