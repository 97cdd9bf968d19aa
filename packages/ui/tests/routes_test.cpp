/*
 * Checks that parse_route turns URL paths into the right Route variant, and that conversation_path
 * builds paths that parse_route reads back as the same conversation. Each table case is parsed,
 * must succeed and must equal its expected Route. Failures print the offending path.
 */
#include "ui/routes.hpp"

#include <gtest/gtest.h>

namespace {

using ui::conversation_path;
using ui::parse_route;
using ui::Route;

using Segments = std::vector<std::string>;

// The cases cover trailing slashes and percent-decoding in any piece. The query and fragment are
// dropped before splitting. Unknown, misspelled or extra pieces become NotFound holding the
// decoded segments, and "//" yields one empty segment.
TEST(ParseRoute, ReadsEveryVariant) {
  struct Case {
    std::string path;
    Route expected;
  };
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
    // ASSERT ends the test at the first refused path, so *parsed is never read from an empty
    // result.
    ASSERT_TRUE(parsed) << c.path;
    EXPECT_EQ(*parsed, c.expected) << c.path;
  }
}

TEST(ParseRoute, RefusesPathsWithoutALeadingSlash) {
  // Each input lacks a leading slash, including the empty string and paths that open with a query
  // or fragment.
  for (std::string path : {"", "chat/app", "?x=1", "#/"}) {
    EXPECT_FALSE(parse_route(path)) << path;
  }
}

// The paths the chat pushes read back as the conversation they name, whatever its id holds.
TEST(ConversationPath, ReadsBackAsTheSameConversation) {
  struct Case {
    std::string id;
    std::string path;
  };
  // Reserved characters, quotes, backslash, control bytes and non-ASCII bytes are percent-encoded
  // with uppercase hex. ".." stays as written yet still reads back as an id.
  const Case cases[] = {
      {"42", "/chat/app/42"},
      {"a b", "/chat/app/a%20b"},
      {"a/b?c#d%e", "/chat/app/a%2Fb%3Fc%23d%25e"},
      {"..", "/chat/app/.."},
      {"q<>\"`{}^\\", "/chat/app/q%3C%3E%22%60%7B%7D%5E%5C"},
      {"\xc3\xa9\x7f\t", "/chat/app/%C3%A9%7F%09"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(conversation_path(c.id), c.path);
    auto parsed = parse_route(c.path);
    ASSERT_TRUE(parsed) << c.path;
    EXPECT_EQ(*parsed, Route{Route::ChatConversation{c.id}}) << c.path;
  }
  // The bare chat path constant must read back as ChatApp rather than as a conversation.
  EXPECT_EQ(*parse_route(ui::kChatAppPath), Route{Route::ChatApp{}});
}

} // namespace
