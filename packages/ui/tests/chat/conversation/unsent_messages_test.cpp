// The member's messages that never went out, kept for the session by conversation: what is kept
// and how two texts for one conversation join, and a conversation left and opened again on the
// headless host (its store built anew each time, as the chat page does). A message that comes
// back into the message field (kept when the member left, or not written in time) while the
// member goes on typing and the page is slow to answer the program: whatever the order of the
// batches, their acknowledgements and the keys, the field ends up with the text and every key, and
// Enter sends what it shows.

#include "base/text.hpp"
#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"
#include "ui/chat/composer/composer.hpp"
#include "ui/chat/composer/typing_between_batches.hpp"
#include "ui/chat/conversation/reducer.hpp"
#include "ui/chat/conversation/unsent_messages.hpp"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>

namespace {

using namespace ui::chat::conversation;
using framework::Node;
using framework::headless::TestApp;
using testing::EndsWith;
using testing::StartsWith;
using ui::chat::composer::ChatMode;
using ui::chat::composer::Composer;
using ui::chat::composer::type_between_batches;

TEST(UnsentMessages, EachConversationKeepsItsTextUntilTakenAndASecondJoinsTheFirst) {
  const UnsentMessages unsent;
  EXPECT_EQ(unsent.take("c1"), std::nullopt);
  unsent.keep("c1", "first");
  unsent.keep("c2", "other");
  unsent.keep("c1", "second\nline");
  const UnsentMessages copy = unsent; // a handle: the same store
  EXPECT_EQ(copy.take("c1"), "first\n\nsecond\nline");
  EXPECT_EQ(unsent.take("c1"), std::nullopt);
  EXPECT_EQ(unsent.take("c2"), "other");
  EXPECT_EQ(UnsentMessages().take("c2"), std::nullopt); // another session's store holds nothing
}

TEST(UnsentMessages, WhatHasNotGoneOutIsTheWaitingMessageAfterATextNotTakenYet) {
  ConversationState state;
  EXPECT_EQ(unsent_text(state), std::nullopt);
  reduce(state, MemberSent{"  waiting  ", ChatMode::Agent});
  EXPECT_EQ(unsent_text(state), "waiting");
  state.returned_draft = "given back";
  EXPECT_EQ(unsent_text(state), "given back\n\nwaiting");

  // Written to the socket: it has gone out.
  reduce(state, HistoryArrived{});
  reduce(state, OutgoingTaken{state.outbox.at(0).seq});
  EXPECT_EQ(unsent_text(state), "given back");
  state.returned_draft.reset();
  EXPECT_EQ(unsent_text(state), std::nullopt);
}

struct Handles {
  ConversationStore store;
  framework::Signal<std::string> open; // the open conversation's id; empty: none
};

// One open conversation's store, as the chat page builds it anew for each conversation opened,
// with its composer when asked for (which takes what comes back); no socket: what the member
// sends waits in the outbox.
struct Conversation {
  Handles* h;
  std::string id;
  bool composer = false;
  bool operator==(const Conversation&) const = default;
  Node render() const {
    h->store = use_conversation_store();
    use_unsent_messages_kept(id, h->store);
    return composer ? Node(Composer{.store = h->store}) : Node();
  }
};

struct Session {
  Handles* h;
  bool composer = false;
  Node render() const {
    use_unsent_messages_provider();
    h->open = framework::use_signal(std::string("c1"));
    const std::string& id = h->open.get();
    return id.empty() ? Node() : framework::keyed(id, Conversation{h, id, composer});
  }
};

class LeavingTest : public ::testing::Test {
protected:
  void go(const std::string& id) {
    app.act([&] { h.open.set(id); });
  }
  void send(const std::string& text) {
    app.act([&] { h.store.dispatch(MemberSent{text, ChatMode::Agent}); });
  }
  const ConversationState& state() const { return h.store.peek(); }

  Handles h;
  framework::headless::TestApp app{Node(Session{&h})};
};

TEST_F(LeavingTest, AMessageWaitingWhenTheConversationGoesComesBackWhenItIsOpenedAgain) {
  send("waiting for the history");
  go("c2");
  EXPECT_EQ(state().returned_draft, std::nullopt); // not another conversation's
  go("");
  go("c1");
  EXPECT_EQ(state().returned_draft, "waiting for the history");
  EXPECT_TRUE(state().outbox.empty());
  EXPECT_FALSE(state().sending);

  // Given back once: left again before the composer took it, it is kept again, and a second
  // message that did not go out joins it.
  send("and another");
  go("c2");
  go("c1");
  EXPECT_EQ(state().returned_draft, "waiting for the history\n\nand another");
  app.act([&] { h.store.dispatch(DraftTaken{}); });
  go("c2");
  go("c1");
  EXPECT_EQ(state().returned_draft, std::nullopt);
}

TEST_F(LeavingTest, AMessageThatWentOutIsNotKept) {
  app.act([&] {
    h.store.dispatch(HistoryArrived{});
    h.store.dispatch(SocketOpened{});
  });
  send("written");
  app.act([&] { ASSERT_TRUE(h.store.take_outgoing()); });
  go("c2");
  go("c1");
  EXPECT_EQ(state().returned_draft, std::nullopt);
}

void go(TestApp& app, Handles& h, const std::string& id) {
  app.act([&] { h.open.set(id); });
}

TEST(GivingBack, KeysTypedWhileTheTextComesBackAreKeptWithIt) {
  struct Case {
    const char* name;
    bool history_loaded; // else the message waits for the history too
    // Gives the message back, the page's messages held from the change that does it on.
    std::function<void(TestApp&, Handles&)> give_back;
  };
  const Case cases[] = {
      {"the socket could not take it in time", true,
       [](TestApp& app, Handles& h) {
         const auto wait = h.store.peek().delivery_wait;
         ASSERT_TRUE(wait);
         app.host().hold_messages(true);
         app.act([&] { h.store.dispatch(DeliveryOverdue{*wait}); });
       }},
      {"it still waited when the member left its conversation", false,
       [](TestApp& app, Handles& h) {
         go(app, h, "c2");
         app.host().hold_messages(true);
         go(app, h, "c1");
       }},
  };
  for (const auto& c : cases) {
    Handles h;
    TestApp app{Node(Session{&h, true})};
    if (c.history_loaded) {
      app.act([&] { h.store.dispatch(HistoryArrived{}); });
    }
    auto field = [&] { return *app.find_by_id("chat-input"); };
    app.input(field(), "kept text");
    app.keydown(field(), "Enter");
    ASSERT_TRUE(h.store.peek().unwritten_message) << c.name;

    c.give_back(app, h);
    const std::string typed = type_between_batches(app, "TUV");
    EXPECT_FALSE(typed.empty()) << c.name;
    EXPECT_THAT(field().value(), StartsWith("kept text")) << c.name;
    EXPECT_THAT(field().value(), EndsWith(typed)) << c.name;
    EXPECT_FALSE(h.store.peek().returned_draft) << c.name;

    // What Enter sends is what the field shows.
    const std::string shown = field().value();
    app.keydown(field(), "Enter");
    ASSERT_FALSE(h.store.peek().turns.empty()) << c.name;
    EXPECT_EQ(h.store.peek().turns.back()->text, shown) << c.name;
  }
}

// Whatever the order in which the page's messages reach the program (all that waited at once, or
// one at a time with the program's loop turning between two of them, as WebKit may hand them
// over), and wherever the member's keys and Enter fall among them while a message comes back: the
// field holds the text and then every key, Enter sends what the field shows (trimmed, as every
// message is) and empties it, and a key typed after Enter is either refused or stays in the field.
TEST(GivingBack, WhatTheFieldShowsAtEnterIsSentWhateverTheOrderOfThePagesMessages) {
  const std::string kept = "kept text";
  const std::string keys = " and more ";
  int enter_with_messages_waiting = 0;
  int delivered_alone = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    Handles h;
    TestApp app{Node(Session{&h, true})};
    auto& page = app.host();
    const bool leaving = pick(2) == 0;
    if (!leaving) {
      app.act([&] { h.store.dispatch(HistoryArrived{}); });
    }
    const auto field = [&] { return *app.find_by_id("chat-input"); };
    // The page lets the member type there: the field is shown, enabled and not held by a key.
    const auto takes_keys = [&] {
      const auto found = app.find_by_id("chat-input");
      return found && !found->has_attr("disabled") && !found->held();
    };
    app.input(field(), kept);
    app.keydown(field(), "Enter");
    ASSERT_TRUE(h.store.peek().unwritten_message) << seed;
    if (leaving) {
      go(app, h, "c2");
      page.hold_messages(true);
      go(app, h, "c1");
    } else {
      const auto wait = h.store.peek().delivery_wait;
      ASSERT_TRUE(wait) << seed;
      page.hold_messages(true);
      app.act([&] { h.store.dispatch(DeliveryOverdue{*wait}); });
    }

    std::string typed;                // keys that reached the field before Enter
    std::string after;                // … and after it
    std::optional<std::string> shown; // the field when Enter was pressed
    const auto type = [&] {
      std::string& into = shown ? after : typed;
      if (takes_keys() && typed.size() + after.size() < keys.size()) {
        const char key = keys[typed.size() + after.size()];
        page.dispatch(field(), framework::EventName::Input, {.value = field().value() + key});
        into += key;
      }
    };
    const auto press_enter = [&] {
      shown = field().value();
      enter_with_messages_waiting += page.held_messages() > 0 ? 1 : 0;
      page.dispatch(field(), framework::EventName::KeyDown, {.key = "Enter"});
    };
    for (int step = 0; step < 30; ++step) {
      switch (pick(6)) {
      case 0:
      case 1:
        type();
        break;
      case 2:
        delivered_alone += page.deliver_next_message() ? 1 : 0;
        app.run_until_idle();
        break;
      case 3:
        page.deliver_messages();
        app.run_until_idle();
        break;
      default:
        if (!shown && takes_keys() && pick(3) == 0) {
          press_enter();
        }
      }
    }
    page.hold_messages(false);
    page.deliver_messages();
    app.run_until_idle();
    if (!shown) {
      ASSERT_TRUE(takes_keys()) << seed;
      press_enter();
      app.run_until_idle();
    }

    EXPECT_EQ(*shown, kept + typed) << seed;
    const std::string sent(base::text::trim(*shown));
    const ConversationState& state = h.store.peek();
    ASSERT_FALSE(state.turns.empty()) << seed;
    EXPECT_EQ(state.turns.back()->text, sent) << seed;
    ASSERT_FALSE(state.outbox.empty()) << seed;
    const auto* message = std::get_if<ui::chat::realtime::ClientMessage::UserMessage>(
        &state.outbox.back().message.kind);
    ASSERT_TRUE(message) << seed;
    EXPECT_EQ(message->content, sent) << seed;
    EXPECT_EQ(field().value(), after) << seed;
  }
  // The orders that matter were reached.
  EXPECT_GT(enter_with_messages_waiting, 30);
  EXPECT_GT(delivered_alone, 300);
}

} // namespace
