/*
 * Checks the path parser and formatter for the app's routes. Parsing drops the query and fragment,
 * accepts one trailing slash, splits before percent-decoding, keeps pieces that do not decode as
 * written and turns any unmatched path into NotFound segments. Formatting percent-encodes each
 * segment and must read back as the same route.
 */
#include "trelm_chat/routes.hpp"

#include <gtest/gtest.h>

namespace {

using trelm_chat::format_route;
using trelm_chat::parse_route;
using trelm_chat::Route;

using Segments = std::vector<std::string>;

TEST(ParseRoute, ReadsEveryVariant) {
  struct Case {
    std::string path;
    Route expected;
  };
  // Matching uses exact, case-sensitive segments: "/chat" alone and "/chat/app/42/x" are NotFound,
  // "//" gives one empty segment, and "/chat/app//" names a conversation with an empty id.
  const Case cases[] = {
      {"/", Route{Route::Home{}}},
      {"/chat/app", Route{Route::ChatApp{}}},
      {"/chat/app/", Route{Route::ChatApp{}}},
      {"/chat/app/42", Route{Route::ChatConversation{"42"}}},
      {"/chat/app/42/", Route{Route::ChatConversation{"42"}}},
      {"/chat/app//", Route{Route::ChatConversation{""}}},
      {"/chat/app/a%20b", Route{Route::ChatConversation{"a b"}}},
      {"/ch%61t/app", Route{Route::ChatApp{}}},
      // Splitting comes before decoding: an encoded slash stays inside its piece.
      {"/chat/app/a%2Fb", Route{Route::ChatConversation{"a/b"}}},
      {"/chat/app/caf%C3%A9", Route{Route::ChatConversation{"café"}}},
      // A piece that does not decode to UTF-8 is kept as written; a lone "%" stays.
      {"/chat/app/%FF", Route{Route::ChatConversation{"%FF"}}},
      {"/chat/app/100%", Route{Route::ChatConversation{"100%"}}},
      {"/chat/app?x=1#y", Route{Route::ChatApp{}}},
      {"/chat/app/7#frag/ment", Route{Route::ChatConversation{"7"}}},
      {"/?q", Route{Route::Home{}}},
      {"/chat", Route{Route::NotFound{Segments{"chat"}}}},
      {"/chat/app/42/x", Route{Route::NotFound{Segments{"chat", "app", "42", "x"}}}},
      {"/Chat/app", Route{Route::NotFound{Segments{"Chat", "app"}}}},
      {"/console/billing", Route{Route::NotFound{Segments{"console", "billing"}}}},
      {"//", Route{Route::NotFound{Segments{""}}}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_route(c.path);
    ASSERT_TRUE(parsed) << c.path;
    EXPECT_EQ(*parsed, c.expected) << c.path;
  }
}

// A path must start with "/" before any query or fragment, so an empty string, a bare query and a
// bare fragment are all refused.
TEST(ParseRoute, RefusesPathsWithoutALeadingSlash) {
  for (std::string path : {"", "chat/app", "?x=1", "#/"}) {
    EXPECT_FALSE(parse_route(path)) << path;
  }
}

TEST(FormatRoute, WritesPathsThatReadBackAsTheSameRoute) {
  struct Case {
    Route route;
    std::string path;
  };
  const Case cases[] = {
      {Route{Route::Home{}}, "/"},
      {Route{Route::ChatApp{}}, "/chat/app"},
      {Route{Route::ChatConversation{"42"}}, "/chat/app/42"},
      {Route{Route::ChatConversation{"a b"}}, "/chat/app/a%20b"},
      {Route{Route::ChatConversation{"q?#<>\"`{}^"}}, "/chat/app/q%3F%23%3C%3E%22%60%7B%7D%5E"},
      {Route{Route::ChatConversation{"é\x7f\t"}}, "/chat/app/%C3%A9%7F%09"},
      {Route{Route::NotFound{Segments{"console", "billing"}}}, "/console/billing"},
      {Route{Route::NotFound{Segments{"a b", "c"}}}, "/a%20b/c"},
  };
  // Each case checks both directions: the formatted path must match, and parsing it must give back
  // the same route.
  for (const auto& c : cases) {
    EXPECT_EQ(format_route(c.route), c.path);
    auto parsed = parse_route(c.path);
    ASSERT_TRUE(parsed) << c.path;
    EXPECT_EQ(*parsed, c.route) << c.path;
  }
  // The path percent-encode set leaves "/" and "%" alone, and no segments write nothing.
  EXPECT_EQ(format_route(Route{Route::ChatConversation{"a/b%"}}), "/chat/app/a/b%");
  // A NotFound with no segments formats to an empty string, which does not parse again because it
  // has no leading slash.
  EXPECT_EQ(format_route(Route{Route::NotFound{}}), "");
}

} // namespace
