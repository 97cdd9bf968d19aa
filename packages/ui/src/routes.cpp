/*
 * Turns a URL path into a route and builds conversation paths. parse_route cuts off the fragment
 * and query and one trailing slash, and rejects paths not starting with '/'. It then splits the
 * rest on '/' and percent-decodes each piece. "chat/app" and "chat/app/<id>" are matched, and any
 * other pieces become NotFound carrying the pieces themselves.
 */
#include "ui/routes.hpp"

#include "base/url_encoding.hpp"
#include "base/utf8.hpp"

namespace ui {
namespace {

// What remains of a path once the fragment and the query are cut off.
std::string_view without_query_and_fragment(std::string_view path) {
  // The fragment is cut first because a '?' after a '#' belongs to the fragment: "/a#b?c" gives
  // "/a".
  path = path.substr(0, path.find('#'));
  return path.substr(0, path.find('?'));
}

std::vector<std::string> decoded_pieces(std::string_view path) {
  std::vector<std::string> pieces;
  // Drops the leading slash. parse_route only calls this with a non-empty path that starts with
  // '/'.
  std::string_view rest = path.substr(1);
  while (true) {
    std::size_t slash = rest.find('/');
    std::string_view raw = rest.substr(0, slash);
    std::string decoded = base::url::percent_decode(raw);
    // A piece whose decoding is not valid UTF-8 is kept as written, still percent-encoded.
    pieces.push_back(base::utf8::is_valid(decoded) ? std::move(decoded) : std::string(raw));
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

base::Result<Route, RouteParseError> parse_route(std::string_view path) {
  std::string_view rest = without_query_and_fragment(path);
  // Only one trailing slash is removed, so "/chat/app/" matches ChatApp.
  if (rest.ends_with('/')) {
    rest.remove_suffix(1);
  }
  // Tests the original path, so a query or fragment alone ("?x") is rejected, not taken as Home.
  if (!path.starts_with('/')) {
    return base::Err{RouteParseError{"the path does not begin with \"/\""}};
  }
  // "/", "/?q" and "/#f" all end up here and give Home.
  if (rest.empty()) {
    return route_of_pieces({});
  }
  return route_of_pieces(decoded_pieces(rest));
}

std::string conversation_path(std::string_view id) {
  return std::string(kChatAppPath) + "/" + base::url::encode_path_segment(id);
}

} // namespace ui
