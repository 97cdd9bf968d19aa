#pragma once
// The program's typed routes and how paths are read and written. Every route is shown inside the
// signed-in layout `AuthedChat` (pages.hpp). Pure functions; any thread.

#include "base/result.hpp"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace trelm_chat {

struct Route {
  // "/"
  struct Home {
    bool operator==(const Home&) const = default;
  };
  // "/chat/app"
  struct ChatApp {
    bool operator==(const ChatApp&) const = default;
  };
  // "/chat/app/:id"; the id may be empty.
  struct ChatConversation {
    std::string id;
    bool operator==(const ChatConversation&) const = default;
  };
  // Every other path that begins with "/", with its decoded segments.
  struct NotFound {
    std::vector<std::string> segments;
    bool operator==(const NotFound&) const = default;
  };

  std::variant<Home, ChatApp, ChatConversation, NotFound> value;

  bool operator==(const Route&) const = default;
};

// Only a path that does not begin with "/" (the empty text included) fails: every other path is
// at least `NotFound`.
struct RouteParseError {
  std::string reason;
  bool operator==(const RouteParseError&) const = default;
};

// Reads a path: the query and fragment are dropped, one trailing "/" is ignored, the path is split
// at "/" before each piece is percent-decoded (a piece that does not decode to UTF-8 is kept as
// written), and the pieces are matched exactly, case included.
base::Result<Route, RouteParseError> parse_route(std::string_view path);

// The path of a route; ids and segments are percent-encoded with the URL Standard's path
// percent-encode set (base/url_path.hpp), so "/" and "%" stay as they are. `NotFound` without
// segments gives "".
std::string format_route(const Route& route);

} // namespace trelm_chat
