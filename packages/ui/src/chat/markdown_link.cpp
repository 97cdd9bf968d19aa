#include "base/text.hpp"
#include "ui/chat/transcript/markdown.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>

namespace ui::chat::transcript {
namespace {

constexpr std::array<std::string_view, 3> kLinkSchemes{"http", "https", "mailto"};
constexpr std::array<std::string_view, 2> kImageSchemes{"http", "https"};

// The destination as a browser's URL parser reads its start: leading white space and control
// characters dropped, tabs and line breaks removed anywhere, ASCII letters lower-cased. (The
// writer percent-encodes all of these, so a browser would find no scheme where they stood; reading
// past them only ever turns more destinations into "#".)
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

bool is_scheme_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The scheme a browser reads in the destination (lower-cased), or none for a relative reference:
// a letter, then letters, digits, "+", "-" or ".", up to a colon. Anything else before the first
// colon ("foo):", "a b:c") makes the whole destination a relative path.
std::optional<std::string> scheme_of(std::string_view destination) {
  std::string view = url_parser_view(destination);
  if (view.empty() || view[0] < 'a' || view[0] > 'z') {
    return std::nullopt;
  }
  std::size_t end = 1;
  while (end < view.size() && is_scheme_character(view[end])) {
    ++end;
  }
  if (end == view.size() || view[end] != ':') {
    return std::nullopt;
  }
  view.resize(end);
  return view;
}

bool is_one_of(const std::string& scheme, std::span<const std::string_view> allowed) {
  for (std::string_view candidate : allowed) {
    if (scheme == candidate) {
      return true;
    }
  }
  return false;
}

} // namespace

std::string sanitize_markdown_link(std::string_view destination) {
  std::optional<std::string> scheme = scheme_of(destination);
  if (!scheme || is_one_of(*scheme, kLinkSchemes)) {
    return std::string(destination);
  }
  return "#";
}

std::optional<std::string> sanitize_markdown_image_source(std::string_view destination) {
  std::optional<std::string> scheme = scheme_of(destination);
  if (scheme && is_one_of(*scheme, kImageSchemes)) {
    return std::string(destination);
  }
  return std::nullopt;
}

} // namespace ui::chat::transcript
