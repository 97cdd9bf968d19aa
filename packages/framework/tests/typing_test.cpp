// Controlled fields: what the member types is never lost to a render that had not seen it, and
// the program never echoes the member's own typing back.

#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"

#include <cctype>
#include <gtest/gtest.h>
#include <random>
#include <string>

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

// The same field driven at random: keys, the page's messages reaching the program all at once or
// one at a time with the program's loop turning between two of them (as WebKit may hand them
// over). The page never loses or repeats a key, and once everything has arrived the field shows
// the program's value of all of it.
TEST(Typing, NoKeyIsLostWhateverTheOrderOfThePagesMessagesAndTheProgramsTurns) {
  const std::string keys = "abcdefghij";
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    TestApp app(Shouting{});
    auto input = *app.find_by_tag("input");
    auto& page = app.host();
    const auto lowered = [&] {
      std::string value = input.value();
      for (char& c : value)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return value;
    };
    page.hold_messages(true);
    std::size_t typed = 0;
    for (int step = 0; step < 40; ++step) {
      switch (pick(4)) {
      case 0:
      case 1:
        if (typed < keys.size())
          page.dispatch(input, EventName::Input, {.value = input.value() + keys[typed++]});
        break;
      case 2:
        page.deliver_next_message();
        app.run_until_idle();
        break;
      default:
        page.deliver_messages();
        app.run_until_idle();
      }
      ASSERT_EQ(lowered(), keys.substr(0, typed)) << "seed " << seed << ", step " << step;
    }
    page.hold_messages(false);
    page.deliver_messages();
    app.run_until_idle();
    std::string shouted = keys.substr(0, typed);
    for (char& c : shouted)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(input.value(), shouted) << "seed " << seed;
  }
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
