// A message the member sent comes back into the message field (it could not be written in time,
// or it still waited when the member left its conversation) while the member goes on typing and
// the page is slow to answer the program: whatever the order of the batches, their
// acknowledgements and the keys, the field ends up with the text given back and every key typed.

#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"
#include "ui/chat/composer/composer.hpp"
#include "ui/chat/composer/typing_between_batches.hpp"
#include "ui/chat/conversation/store.hpp"
#include "ui/chat/conversation/unsent_messages.hpp"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using namespace ui::chat::conversation;
using framework::Node;
using framework::headless::TestApp;
using testing::EndsWith;
using testing::StartsWith;
using ui::chat::composer::Composer;
using ui::chat::composer::type_between_batches;

struct Handles {
  ConversationStore store;
  framework::Signal<std::string> open; // the open conversation's id
};

// An open conversation without a socket (what the member sends waits in its outbox) and its
// composer, built anew for each conversation opened, as the chat page builds it.
struct Conversation {
  Handles* h;
  std::string id;
  bool operator==(const Conversation&) const = default;
  Node render() const {
    h->store = use_conversation_store();
    use_unsent_messages_kept(id, h->store);
    return Composer{.store = h->store};
  }
};

struct Session {
  Handles* h;
  Node render() const {
    use_unsent_messages_provider();
    h->open = framework::use_signal(std::string("c1"));
    const std::string& id = h->open.get();
    return framework::keyed(id, Conversation{h, id});
  }
};

struct Case {
  const char* name;
  bool history_loaded; // else the message waits for the history too
  // Gives the message back, the page's messages held from before the change that does it.
  std::function<void(TestApp&, Handles&)> give_back;
};

void go(TestApp& app, Handles& h, const std::string& id) {
  app.act([&] { h.open.set(id); });
}

TEST(GivingBack, KeysTypedWhileTheTextComesBackAreKeptWithIt) {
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
    TestApp app{Node(Session{&h})};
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

} // namespace
