#pragma once
// The UI's typed routes: how the program's paths are read, and the paths the chat pushes on the
// router. The program maps each route to its page. Pure functions; any thread.

#include "base/result.hpp"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ui {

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

// The chat page with no conversation open.
inline constexpr std::string_view kChatAppPath = "/chat/app";

// "/chat/app/" and the id percent-encoded as one path segment, so an id holding "/", "?", "#" or
// "%" still opens that conversation and nothing else.
std::string conversation_path(std::string_view id);

} // namespace ui
