#include "base/text.hpp"
#include "ui/chat/transcript/markdown.hpp"

#include <array>
#include <string>

namespace ui::chat::transcript {
namespace {

constexpr std::array<std::string_view, 3> kAllowedSchemes{"http", "https", "mailto"};

// The destination as a browser's URL parser reads its start: leading white space and control
// characters dropped, tabs and line breaks removed anywhere, ASCII letters lower-cased.
std::string url_parser_view(std::string_view destination) {
  std::string_view rest = base::text::trim_start(destination);
  while (!rest.empty() && static_cast<unsigned char>(rest.front()) <= 0x20) {
    rest.remove_prefix(1);
  }
  std::string out;
  for (char c : rest) {
    if (c == '\t' || c == '\n' || c == '\r') {
      continue;
    }
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

} // namespace

std::string sanitize_markdown_link(std::string_view destination) {
  std::string view = url_parser_view(destination);
  // A relative reference has no colon before its first "/", "?" or "#"; whatever comes before such
  // a colon is (or would be read as) a scheme.
  std::size_t end = view.find_first_of(":/?#");
  if (end == std::string::npos || view[end] != ':') {
    return std::string(destination);
  }
  std::string_view scheme = std::string_view(view).substr(0, end);
  for (std::string_view allowed : kAllowedSchemes) {
    if (scheme == allowed) {
      return std::string(destination);
    }
  }
  return "#";
}

} // namespace ui::chat::transcript
