// The realtime bridge of an open conversation on the headless host, against the in-process
// stand-in: streaming, lost connections and reconnects, refused and failed attempts, the frames it
// writes, the messages that wait for the history (a slow one too, and one that never comes) or
// cannot be written, and its end.

#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"
#include "ui/chat/conversation/store_over_state.hpp"
#include "ui/chat/realtime/bridge.hpp"
#include "ui/console/session.hpp"

#include <fake_service/demo_data.hpp>
#include <fake_service/server_functions.hpp>
#include <gtest/gtest.h>
#include <test_support/stand_in_environment.hpp>
#include <test_support/waits.hpp>

namespace {

using namespace std::chrono_literals;
using namespace ui::chat::realtime;
using namespace ui::chat::transcript;
using namespace ui::chat::conversation;
using fake_service::ChatStep;
using framework::Node;
using framework::headless::TestApp;
using ui::chat::composer::ChatMode;
namespace auth = ui::console::auth;
namespace frames = fake_service::chat_frames;

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new test_support::StandInEnvironment);

fake_service::StandIn& stand_in() {
  return test_support::StandInEnvironment::stand_in();
}

constexpr BridgeWaits kWaits{.token_retry = 100ms, .reconnect = 250ms, .delivery = 5000ms};

// A state whose history is in, so that the outbox is open.
ConversationState history_in() {
  ConversationState state;
  state.history.stage = HistoryState::Stage::Loaded;
  return state;
}

// The same with pending approvals "a1", "a2", … in one finished answer.
ConversationState with_approvals(std::size_t approvals) {
  ConversationState state = history_in();
  Turn answer;
  answer.role = TurnRole::Assistant;
  answer.request_id = "r-old";
  for (std::size_t i = 1; i <= approvals; ++i) {
    answer.items.push_back(
        {TurnItem::Approval{"a" + std::to_string(i), "fs.list", "", ApprovalStatus::Pending}});
  }
  state.turns.emplace_back(std::move(answer));
  return state;
}

// What the open conversation would own, handed out to the test.
struct Handles {
  auth::Session session;
  ConversationStore store;
};

struct OpenConversation {
  Handles* handles;
  std::string conversation_id;
  BridgeWaits waits;
  ConversationState initial;
  Node render() const {
    auto session = auth::use_session_provider();
    auto store = use_conversation_store(framework::use_signal(initial));
    framework::use_hook([&] {
      *handles = Handles{session, store};
      return 0;
    });
    return ChatRealtimeBridge{.children = framework::html::p().cls("probe").text("inside"),
                              .conversation_id = conversation_id,
                              .store = store,
                              .waits = waits};
  }
};

class BridgeTest : public ::testing::Test {
protected:
  void SetUp() override {
    stand_in().reset();
    stand_in().chat().set_pace({0ms, 0ms, 0ms});
    token = *stand_in().state().open_session(fake_service::demo_email);
    conversation_id = add_conversation("");
    first_connection = stand_in().chat().connection_count();
  }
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

  // Mounts the bridge, signed in with `session_token` (none: signed out), over `initial`.
  void mount(const std::optional<std::string>& session_token, BridgeWaits waits = kWaits,
             ConversationState initial = history_in()) {
    app = std::make_unique<TestApp>(OpenConversation{&h, conversation_id, waits, initial});
    if (session_token) {
      app->act([&] { auth::store_session_token(h.session, *session_token); });
    }
  }

  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
    return app->run_until(done, limit);
  }

  // When each of the first `count` upgrade requests reached `server`, as seen from the UI loop
  // (a few milliseconds late at most); fewer when they did not all come within `limit`.
  std::vector<std::chrono::steady_clock::time_point>
  attempt_times(const fake_service::Server& server, std::size_t count,
                std::chrono::milliseconds limit) {
    std::vector<std::chrono::steady_clock::time_point> seen;
    (void)until(
        [&] {
          const auto now = std::chrono::steady_clock::now();
          for (std::size_t made = upgrade_attempts(server); seen.size() < made;) {
            seen.push_back(now);
          }
          return seen.size() >= count;
        },
        limit);
    return seen;
  }

  // The text of a member's message as the bridge writes it.
  static std::string user_message_frame(const std::string& text) {
    return R"({"type":"user_message","content":")" + text + R"(","model":"m/x","mode":"agent"})";
  }

  std::size_t connections() const {
    return stand_in().chat().connection_count() - first_connection;
  }
  std::vector<std::string> frames_of(std::size_t connection) const {
    return stand_in().chat().frames(first_connection + connection);
  }

  // Mounted and connected.
  void connect(ConversationState initial = history_in()) {
    mount(token, kWaits, std::move(initial));
    ASSERT_TRUE(
        until([&] { return connections() == 1 && state().connection == Connection::Open; }));
  }

  // What the composer does, with the model "m/x" chosen.
  void send(const std::string& text) {
    app->act([&] {
      h.store.dispatch(ModelChosen{"m/x"});
      h.store.dispatch(MemberSent{text, ChatMode::Agent});
    });
  }
  void decide(std::size_t ordinal, bool approve) {
    app->act([&] {
      h.store.dispatch(ApprovalDecided{ordinal, "a" + std::to_string(ordinal + 1), approve});
    });
  }
  const ConversationState& state() const { return h.store.peek(); }
  const TurnList& turns() const { return state().turns; }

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
  ConversationState known = history_in();
  known.record = api::ConversationView{.id = conversation_id, .title = "Before"};
  known.title = "Before";
  connect(known);
  EXPECT_EQ(state().connection, Connection::Open);
  stand_in().chat().send(first_connection, frames::runner_status(true));
  ASSERT_TRUE(until([&] { return state().runner_online; }));

  send("Hi there");
  ASSERT_TRUE(until([&] { return !state().sending; }));
  ASSERT_EQ(turns().size(), 2U);
  EXPECT_EQ(turns()[0]->text, "Hi there");
  const Turn& answer = *turns()[1];
  EXPECT_EQ(answer.role, TurnRole::Assistant);
  EXPECT_EQ(answer.text, "Hello");
  EXPECT_FALSE(answer.streaming);
  EXPECT_EQ(answer.request_id, "r1");
  EXPECT_EQ(answer.decision, "reroute");
  ASSERT_EQ(answer.items.size(), 1U);

  // The title update renames through the display rule and touches no turn.
  ASSERT_TRUE(until([&] { return state().title != "Before"; }));
  EXPECT_EQ(state().title, "New chat");
  EXPECT_EQ(turns().size(), 2U);
  EXPECT_EQ(app->find_by_class("probe")->text(), "inside");
}

TEST_F(BridgeTest, WritesTheMessagesAsCompactJsonInTheOrderSent) {
  script({});
  mount(std::nullopt, kWaits, with_approvals(1)); // signed out: the messages wait
  send("a \"b\"\n\u00e9");
  decide(0, false);
  ASSERT_TRUE(test_support::settle(
      *app, api::process_client())); // the bridge has the gateway's origin and waits for a session
  EXPECT_EQ(connections(), 0U);

  app->act([&] { auth::store_session_token(h.session, token); });
  ASSERT_TRUE(until([&] { return connections() == 1; }, 1000ms)); // within the token wait
  ASSERT_TRUE(until([&] { return frames_of(0).size() == 2; }));
  EXPECT_TRUE(state().outbox.empty());
  EXPECT_EQ(frames_of(0),
            (std::vector<std::string>{
                "{\"type\":\"user_message\",\"content\":\"a \\\"b\\\"\\n\u00e9\",\"model\":\"m/x\","
                "\"mode\":\"agent\"}",
                R"({"type":"approve","approval_id":"a1","approve":false})"}));

  auto handshake = stand_in().chat().connection(first_connection).request;
  EXPECT_EQ(handshake.header("Sec-WebSocket-Protocol"), "trelm.session.v1, " + token);
  EXPECT_EQ(handshake.header("Cookie"), std::nullopt);
  EXPECT_EQ(handshake.header("Authorization"), std::nullopt);
  // No attempt went out before the session had a token.
  EXPECT_EQ(upgrade_attempts(stand_in().server()), 1U);
}

TEST_F(BridgeTest, MessagesWaitUntilTheHistoryIsIn) {
  script({{ChatStep::Frame{frames::done("r1")}}});
  connect(ConversationState{}); // the history still loading
  send("early");
  // Each frame from the service takes the bridge once round its loop, which begins by writing
  // what the outbox releases: once this one is handled, the message was looked at and kept.
  stand_in().chat().send(first_connection, frames::runner_status(true));
  ASSERT_TRUE(until([&] { return state().runner_online; }));
  EXPECT_EQ(state().outbox.size(), 1U);
  EXPECT_TRUE(state().sending);
  app->act([&] { h.store.dispatch(HistoryArrived{}); });
  ASSERT_TRUE(until([&] { return frames_of(0).size() == 1; }));
  ASSERT_TRUE(until([&] { return !state().sending; }));
}

// A history slower than the time a message may wait for the socket, within the time it may wait
// for the history: on an open socket the message (and a decision made meanwhile) waits for it, an
// early end from the service releases nothing, and once the history is in both go out and the
// answer ends the reply.
TEST_F(BridgeTest, AMessageWaitsForASlowHistoryOnAnOpenSocket) {
  BridgeWaits waits = kWaits;
  waits.delivery = 300ms;
  ConversationState loading = with_approvals(1);
  loading.history = HistoryState{};
  mount(token, waits, loading);
  ASSERT_TRUE(until([&] { return state().connection == Connection::Open; }));
  decide(0, true);
  send("early");
  stand_in().chat().send(first_connection, frames::error("upstream_error", "not yours"));
  app->run_for(3 * waits.delivery);
  EXPECT_TRUE(state().sending);
  EXPECT_EQ(state().returned_draft, std::nullopt);
  EXPECT_EQ(state().outbox.size(), 2U);
  EXPECT_TRUE(frames_of(0).empty());

  script({{ChatStep::Frame{frames::token("Late")}}, {ChatStep::Frame{frames::done("r1")}}});
  app->act([&] { h.store.dispatch(HistoryArrived{}); });
  ASSERT_TRUE(until([&] { return !state().sending; }));
  EXPECT_EQ(frames_of(0),
            (std::vector<std::string>{R"({"type":"approve","approval_id":"a1","approve":true})",
                                      user_message_frame("early")}));
  EXPECT_EQ(turns().back()->text, "Late");
  EXPECT_EQ(turns().back()->request_id, "r1");
  for (const auto& turn : turns()) {
    EXPECT_NE(turn->error, "connection lost");
  }
}

// A history that never comes: the message waits for it the history wait, then the history counts
// as not arrived and the message goes out on the open socket and is answered; a history that
// comes after all is dropped.
TEST_F(BridgeTest, AMessageWaitsForAHistoryThatNeverComesOnlyTheHistoryWait) {
  BridgeWaits waits = kWaits;
  waits.delivery = 200ms;
  waits.history = 700ms;
  script({{ChatStep::Frame{frames::token("Answered")}}, {ChatStep::Frame{frames::done("r1")}}});
  mount(token, waits, ConversationState{});
  ASSERT_TRUE(until([&] { return state().connection == Connection::Open; }));
  send("anyone?");
  const auto sent_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(until([&] { return !state().sending; }));
  EXPECT_GE(std::chrono::steady_clock::now() - sent_at, waits.history - 50ms);
  EXPECT_EQ(state().history.stage, HistoryState::Stage::TimedOut);
  EXPECT_EQ(frames_of(0), std::vector<std::string>{user_message_frame("anyone?")});
  ASSERT_EQ(turns().size(), 2U);
  EXPECT_EQ(turns()[1]->text, "Answered");
  EXPECT_EQ(turns()[1]->error, std::nullopt);
  EXPECT_EQ(state().returned_draft, std::nullopt);

  Turn stored;
  stored.text = "stored long ago";
  app->act([&] { h.store.dispatch(HistoryArrived{{stored}}); });
  EXPECT_EQ(turns().size(), 2U);
  EXPECT_EQ(turns()[0]->text, "anyone?");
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
  connect(with_approvals(2));
  send("first");
  ASSERT_TRUE(until([&] { return !state().sending; }));
  ASSERT_EQ(turns().size(), 3U);
  EXPECT_EQ(turns()[2]->text, "Part");
  EXPECT_EQ(turns()[2]->error, "connection lost");
  EXPECT_FALSE(turns()[2]->streaming);

  // Decisions made while the socket is down wait, and go out in order once it stands again: not
  // before the wait.
  auto lost_at = std::chrono::steady_clock::now();
  decide(0, true);
  decide(1, false);
  ASSERT_TRUE(until([&] { return connections() == 2; }));
  EXPECT_GE(std::chrono::steady_clock::now() - lost_at, kWaits.reconnect - 50ms);
  ASSERT_TRUE(until([&] { return frames_of(1).size() == 2; }));
  EXPECT_EQ(frames_of(1),
            (std::vector<std::string>{R"({"type":"approve","approval_id":"a1","approve":true})",
                                      R"({"type":"approve","approval_id":"a2","approve":false})"}));

  // The next message works on the new connection.
  script({{ChatStep::Frame{frames::token("Fine")}}, {ChatStep::Frame{frames::done("r2")}}});
  send("second");
  ASSERT_TRUE(until([&] { return !state().sending; }));
  ASSERT_EQ(turns().size(), 5U);
  EXPECT_EQ(turns()[4]->text, "Fine");
  EXPECT_EQ(frames_of(1).size(), 3U);
  EXPECT_EQ(turns()[4]->request_id, "r2");
}

TEST_F(BridgeTest, ALostConnectionBeforeTheAnswerStartedTellsTheMember) {
  script({{ChatStep::Close{}}});
  connect();
  send("lost?");
  ASSERT_TRUE(until([&] { return !state().sending; }));
  ASSERT_EQ(turns().size(), 2U);
  EXPECT_EQ(turns()[1]->role, TurnRole::Assistant);
  EXPECT_EQ(turns()[1]->text, "");
  EXPECT_EQ(turns()[1]->error, "connection lost");
  EXPECT_FALSE(turns()[1]->streaming);
  // No resend: the next message is the first thing the new connection carries.
  ASSERT_TRUE(until([&] { return connections() == 2; }));
  script({{ChatStep::Frame{frames::done("r2")}}});
  send("next");
  ASSERT_TRUE(until([&] { return !state().sending; }));
  EXPECT_EQ(frames_of(1), std::vector<std::string>{user_message_frame("next")});
}

TEST_F(BridgeTest, RefusedAndFailedAttemptsRetryAtTheSetPace) {
  mount(std::string("sess_unknown"));
  // One attempt per reconnect wait: not given up, and not a busy loop.
  const auto times = attempt_times(stand_in().server(), 3, 20 * kWaits.reconnect);
  ASSERT_EQ(times.size(), 3U);
  EXPECT_GE(times[2] - times[0], 2 * kWaits.reconnect - 50ms);
  EXPECT_EQ(connections(), 0U);
  EXPECT_EQ(state().connection, Connection::Down);
  EXPECT_TRUE(turns().empty());

  // Once the session holds a good token, the next attempt connects.
  app->act([&] { auth::store_session_token(h.session, token); });
  ASSERT_TRUE(until([&] { return connections() == 1; }, 1000ms));
}

TEST_F(BridgeTest, AMessageTheRefusedSessionCannotCarryIsGivenBackInTime) {
  BridgeWaits waits = kWaits;
  waits.delivery = 600ms;
  // Also while the history still loads: the socket, not the history, keeps the message.
  mount(std::string("sess_expired"), waits, ConversationState{});
  ASSERT_TRUE(until([&] { return state().connection == Connection::Down; })); // refused
  send("still loading?");
  const auto loading_sent_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(until([&] { return !state().sending; }));
  EXPECT_LT(std::chrono::steady_clock::now() - loading_sent_at, waits.delivery + 500ms);
  EXPECT_EQ(state().returned_draft, "still loading?");
  TearDown();

  mount(std::string("sess_expired"), waits);
  ASSERT_TRUE(until([&] { return state().connection == Connection::Down; })); // refused
  send("are you there?");
  const auto sent_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(until([&] { return !state().sending; }));
  EXPECT_GE(std::chrono::steady_clock::now() - sent_at, waits.delivery - 50ms);
  ASSERT_EQ(turns().size(), 2U);
  EXPECT_EQ(turns()[1]->error, "connection lost");
  EXPECT_EQ(state().returned_draft, "are you there?"); // for the composer to take back
  EXPECT_TRUE(state().outbox.empty());

  // The bridge keeps trying; once the session is good again, the withdrawn message is not sent:
  // the next message is the first thing the connection carries.
  app->act([&] { auth::store_session_token(h.session, token); });
  ASSERT_TRUE(until([&] { return connections() == 1; }, 1000ms));
  script({{ChatStep::Frame{frames::done("r2")}}});
  send("next");
  ASSERT_TRUE(until([&] { return !state().sending; }));
  EXPECT_EQ(frames_of(0), std::vector<std::string>{user_message_frame("next")});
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
  const auto times = attempt_times(gateway, 3, 20 * kWaits.reconnect);
  ASSERT_EQ(times.size(), 3U);
  EXPECT_GE(times[2] - times[0], 2 * kWaits.reconnect - 50ms);
  EXPECT_FALSE(state().sending);
}

TEST_F(BridgeTest, WithoutTheGatewaysOriginTheBridgeEndsAndTheMessageComesBack) {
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
  BridgeWaits waits = kWaits;
  waits.delivery = 400ms;
  for (const auto& c : cases) {
    c.break_origin();
    mount(token, waits);
    send("anyone?");
    const auto sent_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(until([&] { return !state().sending; })) << c.name;
    // Given back when its time ran out, not when the bridge ended.
    EXPECT_GE(std::chrono::steady_clock::now() - sent_at, waits.delivery - 50ms) << c.name;
    EXPECT_EQ(connections(), 0U) << c.name;
    EXPECT_EQ(state().returned_draft, "anyone?") << c.name;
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
  ASSERT_TRUE(until([&] { return turns().size() == 2; }));
  app->unmount();
  EXPECT_TRUE(stand_in().chat().wait_for_close(first_connection, 5s));
  // No reconnect wait nor anything else of the bridge is left on the loop.
  EXPECT_TRUE(test_support::runs_dry(*app));
  EXPECT_EQ(connections(), 1U);
}

} // namespace
