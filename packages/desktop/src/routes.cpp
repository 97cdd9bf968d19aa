/*
 * Converts between URL paths and Route values. parse_route strips the query, the fragment and one
 * trailing slash, then splits the rest on "/". It percent-decodes each piece and matches the
 * pieces to Home, ChatApp, ChatConversation or NotFound. format_route writes a Route back as a
 * path, percent-encoding each piece. The two encoders share one loop: encode_path_piece uses the
 * path set alone, while encode_path_segment also escapes what would split or escape a segment.
 */
#include "trelm_chat/routes.hpp"

#include "base/text.hpp"

#include <optional>

namespace trelm_chat {
namespace {

// Bytes outside 0x21 to 0x7E are always encoded; of the printable ones only the nine characters
// listed are.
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

// What remains of a path once the fragment and the query are cut off.
std::string_view without_query_and_fragment(std::string_view path) {
  // Cuts at whichever of '#' or '?' comes first: "/chat/app?x#y" gives "/chat/app".
  path = path.substr(0, path.find('#'));
  return path.substr(0, path.find('?'));
}

std::vector<std::string> decoded_pieces(std::string_view path) {
  std::vector<std::string> pieces;
  // Expects a path that starts with "/" and has no trailing slash. substr(1) drops the leading
  // slash, and empty pieces are kept, so "/a//b" gives "a", "", "b".
  std::string_view rest = path.substr(1);
  while (true) {
    std::size_t slash = rest.find('/');
    std::string_view raw = rest.substr(0, slash);
    std::string decoded = percent_decode(raw);
    // A piece whose decoded bytes are not valid UTF-8 is kept in its raw, still-encoded form, so
    // "%FF" stays "%FF".
    pieces.push_back(base::text::is_valid_utf8(decoded) ? std::move(decoded) : std::string(raw));
    if (slash == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(slash + 1);
  }
  return pieces;
}

Route route_of_pieces(std::vector<std::string> pieces) {
  if (pieces.empty()) {
    return Route{Route::Home{}};
  }
  // "/chat/app" is ChatApp and "/chat/app/<id>" a conversation. Any other list, such as "/chat" or
  // "/chat/app/a/b", becomes NotFound carrying the pieces.
  bool chat_app = pieces.size() >= 2 && pieces[0] == "chat" && pieces[1] == "app";
  if (chat_app && pieces.size() == 2) {
    return Route{Route::ChatApp{}};
  }
  if (chat_app && pieces.size() == 3) {
    return Route{Route::ChatConversation{std::move(pieces[2])}};
  }
  return Route{Route::NotFound{std::move(pieces)}};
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
    // Decodes only a '%' followed by two hex digits: "%2F" becomes "/", while "%2" at the end or
    // "%zz" is copied as is.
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

base::Result<Route, RouteParseError> parse_route(std::string_view path) {
  std::string_view rest = without_query_and_fragment(path);
  // The trailing slash is dropped before splitting, so "/chat/app/" parses like "/chat/app". The
  // leading-slash check looks at the original path, so "?x" is rejected even though rest is empty.
  if (rest.ends_with('/')) {
    rest.remove_suffix(1);
  }
  if (!path.starts_with('/')) {
    return base::Err{RouteParseError{"the path does not begin with \"/\""}};
  }
  if (rest.empty()) {
    return route_of_pieces({});
  }
  return route_of_pieces(decoded_pieces(rest));
}

std::string format_route(const Route& route) {
  struct Writer {
    std::string operator()(const Route::Home&) const { return "/"; }
    std::string operator()(const Route::ChatApp&) const { return "/chat/app"; }
    std::string operator()(const Route::ChatConversation& c) const {
      return "/chat/app/" + encode_path_piece(c.id);
    }
    std::string operator()(const Route::NotFound& n) const {
      std::string path;
      for (const auto& segment : n.segments) {
        path += '/';
        path += encode_path_piece(segment);
      }
      return path;
    }
  };
  return std::visit(Writer{}, route.value);
}

} // namespace trelm_chat
