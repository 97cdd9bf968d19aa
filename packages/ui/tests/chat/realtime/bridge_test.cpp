// The realtime bridge of an open conversation on the headless host, against the in-process
// stand-in: streaming, lost connections and reconnects, refused and failed attempts, the frames it
// writes, and its end.

#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"
#include "ui/chat/realtime/bridge.hpp"
#include "ui/console/session.hpp"

#include <fake_service/demo_data.hpp>
#include <fake_service/server_functions.hpp>
#include <gtest/gtest.h>
#include <test_support/stand_in_environment.hpp>

namespace {

using namespace std::chrono_literals;
using namespace ui::chat::realtime;
using namespace ui::chat::transcript;
using fake_service::ChatStep;
using framework::Node;
using framework::headless::TestApp;
namespace auth = ui::console::auth;
namespace frames = fake_service::chat_frames;

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new test_support::StandInEnvironment);

fake_service::StandIn& stand_in() {
  return test_support::StandInEnvironment::stand_in();
}

constexpr BridgeWaits kWaits{.token_retry = 100ms, .reconnect = 250ms};

// What the open conversation would own, handed out to the test.
struct Handles {
  auth::Session session;
  framework::Signal<TurnList> turns;
  framework::Signal<bool> runner_online;
  framework::Signal<bool> sending;
  framework::Signal<std::string> title;
  std::vector<std::string> titles; // what on_title was told
  ChatSender sender;
};

// A component below the bridge: takes the sender once, as the composer does.
struct SenderProbe {
  Handles* handles;
  bool operator==(const SenderProbe&) const = default;
  Node render() const {
    handles->sender = framework::use_hook([] { return framework::use_context<ChatSender>(); });
    return framework::html::p().cls("probe").text("inside the bridge");
  }
};

struct OpenConversation {
  Handles* handles;
  std::string conversation_id;
  BridgeWaits waits;
  Node render() const {
    auto session = auth::use_session_provider();
    auto turns = framework::use_signal(TurnList{});
    auto runner_online = framework::use_signal(false);
    auto sending = framework::use_signal(false);
    auto title = framework::use_signal(std::string());
    framework::use_hook([&] {
      *handles = Handles{session, turns, runner_online, sending, title, {}, {}};
      return 0;
    });
    auto on_title = framework::use_callback<void(std::string)>(
        [h = handles](const std::string& shown) { h->titles.push_back(shown); });
    return ChatRealtimeBridge{.children = SenderProbe{handles},
                              .conversation_id = conversation_id,
                              .turns = turns,
                              .runner_online = runner_online,
                              .sending = sending,
                              .title = title,
                              .on_title = on_title,
                              .waits = waits};
  }
};

Turn user_turn(const std::string& text) {
  Turn turn;
  turn.text = text;
  return turn;
}

class BridgeTest : public ::testing::Test {
protected:
  void SetUp() override {
    stand_in().reset();
    stand_in().chat().set_pace({0ms, 0ms, 0ms});
    token = *stand_in().state().open_session(fake_service::demo_email);
    conversation_id = add_conversation("");
    first_connection = stand_in().chat().connection_count();
  }
  // The handles go before the app: the sender's queue belongs to the app's loop.
  void TearDown() override {
    h = Handles{};
    app.reset();
  }

  std::string add_conversation(const std::string& id) {
    return stand_in().state().update([&](fake_service::Data& data) {
      fake_service::Conversation conversation;
      conversation.id = id.empty() ? stand_in().state().new_id("conv_") : id;
      conversation.owner_user_id = data.account_by_email(fake_service::demo_email)->user_id;
      data.conversations.push_back(conversation);
      return conversation.id;
    });
  }

  // Mounts the bridge, signed in with `session_token` (none: signed out).
  void mount(const std::optional<std::string>& session_token, BridgeWaits waits = kWaits) {
    app = std::make_unique<TestApp>(OpenConversation{&h, conversation_id, waits});
    if (session_token) {
      app->act([&] { auth::store_session_token(h.session, *session_token); });
    }
  }

  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
    return app->run_until(done, limit);
  }

  // Lets `duration` pass with the UI loop running. (The loop alone may run out of work while the
  // server functions' own thread answers a call.)
  void pass(std::chrono::milliseconds duration) {
    (void)app->run_until([] { return false; }, duration);
  }

  std::size_t connections() const {
    return stand_in().chat().connection_count() - first_connection;
  }

  // Mounted and connected.
  void connect() {
    mount(token);
    ASSERT_TRUE(until([&] { return connections() == 1; }));
  }

  // What the composer does: the member's turn, the pending flag, the queued message.
  void send(const std::string& text) {
    app->act([&] {
      h.turns.update([&](TurnList& turns) { turns.emplace_back(user_turn(text)); });
      h.sending.set(true);
      h.sender.send(ClientMessage{ClientMessage::UserMessage{text, "m/x", "agent"}});
    });
  }

  void script(std::vector<ChatStep> steps) {
    stand_in().chat().script([steps](const fake_service::ChatRequest&) { return steps; });
  }

  std::size_t upgrade_attempts(const fake_service::Server& server) const {
    std::size_t count = 0;
    for (const auto& request : server.requests()) {
      if (request.path.ends_with("/ws")) {
        ++count;
      }
    }
    return count;
  }

  std::unique_ptr<TestApp> app;
  Handles h;
  std::string token;
  std::string conversation_id;
  std::size_t first_connection = 0;
};

TEST_F(BridgeTest, AStreamedAnswerLandsInTheTurnsAndEndsTheReply) {
  script({{ChatStep::Frame{frames::token("Hel")}},
          {ChatStep::Frame{R"(["token","lo",null])"}},
          // Dropped without trace: not a chat event, a binary frame, a "done" without its counts.
          {ChatStep::Frame{"{\"type\":\"token\""}},
          {ChatStep::Binary{"\x01"}},
          {ChatStep::Frame{R"({"type":"done","request_id":"r0"})"}},
          {ChatStep::Frame{frames::tool_call_started("fs.read", "a.txt")}},
          {ChatStep::Frame{frames::done("r1", "reroute")}},
          {ChatStep::Frame{frames::title_updated("  ")}}});
  connect();
  std::size_t index = first_connection;
  stand_in().chat().send(index, frames::runner_status(true));
  ASSERT_TRUE(until([&] { return h.runner_online.peek(); }));

  send("Hi there");
  ASSERT_TRUE(until([&] { return !h.sending.peek(); }));
  const TurnList& turns = h.turns.peek();
  ASSERT_EQ(turns.size(), 2U);
  EXPECT_EQ(turns[0]->text, "Hi there");
  const Turn& answer = *turns[1];
  EXPECT_EQ(answer.role, TurnRole::Assistant);
  EXPECT_EQ(answer.text, "Hello");
  EXPECT_FALSE(answer.streaming);
  EXPECT_EQ(answer.request_id, "r1");
  EXPECT_EQ(answer.decision, "reroute");
  ASSERT_EQ(answer.items.size(), 1U);

  // The title update renames through the display rule and touches no turn.
  ASSERT_TRUE(until([&] { return !h.titles.empty(); }));
  EXPECT_EQ(h.title.peek(), "New chat");
  EXPECT_EQ(h.titles, std::vector<std::string>{"New chat"});
  EXPECT_EQ(h.turns.peek().size(), 2U);
  EXPECT_EQ(app->find_by_class("probe")->text(), "inside the bridge");
}

TEST_F(BridgeTest, WritesTheMessagesAsCompactJsonInTheOrderSent) {
  script({});
  mount(std::nullopt); // signed out: nothing connects, messages wait in the queue
  app->act([&] {
    h.sender.send(ClientMessage{ClientMessage::UserMessage{"a \"b\"\n\u00e9", std::nullopt, {}}});
    h.sender.send(ClientMessage{ClientMessage::Approve{"ap-1", false}});
  });
  pass(300ms);
  EXPECT_EQ(connections(), 0U);

  app->act([&] { auth::store_session_token(h.session, token); });
  ASSERT_TRUE(until([&] { return connections() == 1; }, 1000ms)); // within the token wait
  ASSERT_TRUE(until([&] { return stand_in().chat().frames(first_connection).size() == 2; }));
  app->act([&] { h.sender.send(ClientMessage{ClientMessage::UserMessage{"c", "m/y", "quick"}}); });
  ASSERT_TRUE(until([&] { return stand_in().chat().frames(first_connection).size() == 3; }));
  EXPECT_EQ(stand_in().chat().frames(first_connection),
            (std::vector<std::string>{
                "{\"type\":\"user_message\",\"content\":\"a \\\"b\\\"\\n\u00e9\",\"model\":null}",
                R"({"type":"approve","approval_id":"ap-1","approve":false})",
                R"({"type":"user_message","content":"c","model":"m/y","mode":"quick"})"}));

  auto handshake = stand_in().chat().connection(first_connection).request;
  EXPECT_EQ(handshake.header("Sec-WebSocket-Protocol"), "trelm.session.v1, " + token);
  EXPECT_EQ(handshake.header("Cookie"), std::nullopt);
  EXPECT_EQ(handshake.header("Authorization"), std::nullopt);
}

TEST_F(BridgeTest, TheConversationIdIsOneEncodedPathSegment) {
  conversation_id = add_conversation("a/b c?d#%");
  mount(token);
  ASSERT_TRUE(until([&] { return connections() == 1; }));
  EXPECT_EQ(stand_in().chat().connection(first_connection).request.target,
            "/chat/conversations/a%2Fb%20c%3Fd%23%25/ws");
  EXPECT_EQ(stand_in().chat().connection(first_connection).conversation_id, conversation_id);
}

TEST_F(BridgeTest, ACutMidAnswerShowsConnectionLostThenReconnects) {
  script({{ChatStep::Frame{frames::token("Part")}}, {ChatStep::Cut{}}});
  connect();
  send("first");
  ASSERT_TRUE(until([&] { return !h.sending.peek(); }));
  ASSERT_EQ(h.turns.peek().size(), 2U);
  EXPECT_EQ(h.turns.peek()[1]->text, "Part");
  EXPECT_EQ(h.turns.peek()[1]->error, "connection lost");
  EXPECT_FALSE(h.turns.peek()[1]->streaming);

  // Messages sent while the socket is down wait, and go out in order once it stands again: not
  // before the wait.
  auto lost_at = std::chrono::steady_clock::now();
  app->act([&] {
    h.sender.send(ClientMessage{ClientMessage::Approve{"a1", true}});
    h.sender.send(ClientMessage{ClientMessage::Approve{"a2", false}});
  });
  ASSERT_TRUE(until([&] { return connections() == 2; }));
  EXPECT_GE(std::chrono::steady_clock::now() - lost_at, kWaits.reconnect - 50ms);
  ASSERT_TRUE(until([&] { return stand_in().chat().frames(first_connection + 1).size() == 2; }));
  EXPECT_EQ(stand_in().chat().frames(first_connection + 1),
            (std::vector<std::string>{R"({"type":"approve","approval_id":"a1","approve":true})",
                                      R"({"type":"approve","approval_id":"a2","approve":false})"}));

  // The next message works on the new connection.
  script({{ChatStep::Frame{frames::token("Fine")}}, {ChatStep::Frame{frames::done("r2")}}});
  send("second");
  ASSERT_TRUE(until([&] { return !h.sending.peek(); }));
  ASSERT_EQ(h.turns.peek().size(), 4U);
  EXPECT_EQ(h.turns.peek()[3]->text, "Fine");
  EXPECT_EQ(stand_in().chat().frames(first_connection + 1).size(), 3U);
  EXPECT_EQ(h.turns.peek()[3]->request_id, "r2");
}

TEST_F(BridgeTest, ALostConnectionBeforeTheAnswerStartedTellsTheMember) {
  script({{ChatStep::Close{}}});
  connect();
  send("lost?");
  ASSERT_TRUE(until([&] { return !h.sending.peek(); }));
  const TurnList& turns = h.turns.peek();
  ASSERT_EQ(turns.size(), 2U);
  EXPECT_EQ(turns[1]->role, TurnRole::Assistant);
  EXPECT_EQ(turns[1]->text, "");
  EXPECT_EQ(turns[1]->error, "connection lost");
  EXPECT_FALSE(turns[1]->streaming);
  // No resend: the next connection receives nothing.
  ASSERT_TRUE(until([&] { return connections() == 2; }));
  pass(100ms);
  EXPECT_TRUE(stand_in().chat().frames(first_connection + 1).empty());
}

TEST_F(BridgeTest, RefusedAndFailedAttemptsRetryAtTheSetPace) {
  mount(std::string("sess_unknown"));
  pass(1000ms);
  // About one attempt per reconnect wait: not a busy loop, and not given up.
  std::size_t refused = upgrade_attempts(stand_in().server());
  EXPECT_GE(refused, 2U);
  EXPECT_LE(refused, 6U);
  EXPECT_EQ(connections(), 0U);
  EXPECT_TRUE(h.turns.peek().empty());

  // Once the session holds a good token, the next attempt connects.
  app->act([&] { auth::store_session_token(h.session, token); });
  ASSERT_TRUE(until([&] { return connections() == 1; }, 1000ms));
}

TEST_F(BridgeTest, AGatewayThatDropsEveryConnectionIsRetriedAtTheSetPace) {
  fake_service::Server gateway;
  gateway.fallback([](const fake_service::HttpRequest&) {
    fake_service::HttpResponse cut;
    cut.cut_connection = true;
    return cut;
  });
  ASSERT_TRUE(gateway.start());
  stand_in().state().update(
      [&](fake_service::Data& data) { data.gateway_origin = gateway.websocket_origin(); });
  mount(token);
  pass(1000ms);
  std::size_t attempts = upgrade_attempts(gateway);
  EXPECT_GE(attempts, 2U);
  EXPECT_LE(attempts, 6U);
  EXPECT_FALSE(h.sending.peek());
}

TEST_F(BridgeTest, WithoutTheGatewaysOriginTheBridgeEndsAndMessagesGoNowhere) {
  struct Case {
    const char* name;
    std::function<void()> break_origin;
  };
  const Case cases[] = {
      {"the call fails",
       [] {
         stand_in().scripts().once("/api/realtime/ws-url",
                                   fake_service::error_answer(500, "gateway unknown"));
       }},
      {"the origin is empty",
       [] {
         stand_in().state().update([](fake_service::Data& data) { data.gateway_origin = ""; });
       }},
  };
  for (const auto& c : cases) {
    c.break_origin();
    mount(token);
    send("anyone?");
    pass(600ms);
    EXPECT_EQ(connections(), 0U) << c.name;
    EXPECT_TRUE(h.sending.peek()) << c.name; // nothing of the bridge clears it
    EXPECT_EQ(h.turns.peek().size(), 1U) << c.name;
    EXPECT_EQ(upgrade_attempts(stand_in().server()), 0U) << c.name;
    TearDown();
    stand_in().reset();
    token = *stand_in().state().open_session(fake_service::demo_email);
    conversation_id = add_conversation("");
  }
}

TEST_F(BridgeTest, UnmountingClosesTheSocketAndEndsTheTask) {
  script({{ChatStep::Frame{frames::token("never ends")}}});
  connect();
  send("long wait");
  ASSERT_TRUE(until([&] { return h.turns.peek().size() == 2; }));
  app->unmount();
  EXPECT_TRUE(stand_in().chat().wait_for_close(first_connection, 5s));
  pass(2 * kWaits.reconnect);
  EXPECT_EQ(connections(), 1U);
}

} // namespace
