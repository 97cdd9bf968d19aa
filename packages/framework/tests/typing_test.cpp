// Controlled fields: what the member types is never lost to a render that had not seen it, and
// the program never echoes the member's own typing back.

#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"

#include <cctype>
#include <gtest/gtest.h>

namespace {

using namespace framework;
using framework::headless::TestApp;

// A field whose state is what was typed, shouted (the handler changes what it is given).
struct Shouting {
  bool shout = true;
  Node render() const {
    auto text = use_signal(std::string());
    return html::input().value(text.get()).on_input([text, shout = shout](std::string v) {
      if (shout) {
        for (char& c : v)
          c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      text.set(std::move(v));
    });
  }
};

TEST(Typing, NewerTypingIsNeverOverwrittenByARenderThatHadNotSeenIt) {
  TestApp app(Shouting{});
  auto input = *app.find_by_tag("input");
  auto& page = app.host();
  auto type = [&](char c) { page.dispatch(input, EventName::Input, {.value = input.value() + c}); };

  // The page's messages reach the program late, as when it is busy: the member goes on typing
  // while the program renders what it has seen so far.
  page.hold_messages(true);
  type('a');
  page.deliver_messages(); // "a" arrives: the state is "A"
  type('b');               // the member typed "ab" meanwhile
  app.run_until_idle();    // the render for "a" reaches the page: the field keeps "ab"
  EXPECT_EQ(input.value(), "ab");
  type('c');
  page.hold_messages(false);
  page.deliver_messages();
  app.run_until_idle();
  EXPECT_EQ(input.value(), "ABC");
}

TEST(Typing, TheMembersOwnTypingIsNotSentBack) {
  TestApp app(Shouting{.shout = false});
  auto input = *app.find_by_tag("input");
  const std::size_t batches = app.host().batches();
  for (char c : std::string("hello, world"))
    app.input(input, input.value() + c);
  EXPECT_EQ(input.value(), "hello, world");
  EXPECT_EQ(app.host().batches(), batches); // nothing changed in the page that it did not have
}

} // namespace
