// The stand-in's chat WebSocket: its handshake check, the frames it records, scripted answers,
// the keyword answers, runner status, and what it stores.

#include "base/uuid.hpp"
#include "base/websocket.hpp"
#include "fake_service/demo_data.hpp"
#include "fake_service/stand_in.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <test_support/waits.hpp>

namespace {

namespace asio = boost::asio;
namespace ws = base::websocket;
using fake_service::ChatStep;
using namespace std::chrono_literals;
using nlohmann::json;
namespace frames = fake_service::chat_frames;

// A chat client on its own io_context, driven one step at a time from the test.
class ChatClient {
public:
  // Runs `task` until it finishes (the connection's reader keeps the context busy otherwise).
  template <class T> T run(asio::awaitable<T> task) {
    // The coroutine writes into `result` through a reference. This works because `run` does not
    // return until `result` holds a value.
    std::optional<T> result;
    asio::co_spawn(
        io_, [&]() -> asio::awaitable<void> { result.emplace(co_await std::move(task)); },
        asio::detached);
    // Once an earlier `run` has drained the context, it counts as stopped. Without `restart`,
    // `run_one` would return 0 at once.
    io_.restart(); // the context stops whenever it runs out of work
    while (!result) {
      // `run_one` returns 0 when no work is left to run. At that point nothing can ever finish the
      // task, so the loop throws instead of spinning.
      if (io_.run_one() == 0) {
        throw std::runtime_error("the task waits for something that never comes");
      }
    }
    return std::move(*result);
  }

  // On refusal the error text is returned as is; the handshake tests look for the HTTP status code
  // inside it. On success the connection is kept for all later calls.
  base::Result<void> connect(const std::string& url, std::vector<std::string> subprotocols) {
    ws::ConnectOptions options;
    options.subprotocols = std::move(subprotocols);
    auto connected = run(ws::connect(url, std::move(options)));
    if (!connected) {
      return base::Err{connected.error()};
    }
    connection_ = std::move(*connected);
    return {};
  }

  // `ASSERT_TRUE` in a void helper returns only from `send`, not from the calling test.
  void send(std::string text) {
    auto sent = run(connection_.send_text(std::move(text)));
    ASSERT_TRUE(sent);
  }

  // The next text frame, or none at the end of the stream or after `limit`.
  std::optional<std::string> next_raw(std::chrono::milliseconds limit = 5s) {
    // The limit applies to each wait in turn: a binary frame skipped inside `next_text` starts a
    // new timer with the full limit.
    return run(next_text(limit));
  }
  // The same, parsed.
  std::optional<json> next(std::chrono::milliseconds limit = 5s) {
    auto text = next_raw(limit);
    if (!text) {
      return std::nullopt;
    }
    return json::parse(*text);
  }

  // Text frames up to and including the first of type `type`; stops early at the stream's end.
  std::vector<json> until(const std::string& type) {
    std::vector<json> events;
    while (auto event = next()) {
      events.push_back(*event);
      if ((*event)["type"] == type) {
        break;
      }
    }
    return events;
  }

  const ws::Connection& connection() const { return connection_; }

private:
  // Races the next frame against a timer. Binary frames are skipped, so a scripted binary step
  // never reaches the tests. A close or end of stream yields none, just as a timeout does.
  asio::awaitable<std::optional<std::string>> next_text(std::chrono::milliseconds limit) {
    using namespace asio::experimental::awaitable_operators;
    for (;;) {
      asio::steady_timer timer(io_, limit);
      // The operator flattens the frame's variant: the timer's result is the last alternative.
      auto got = co_await (connection_.next() || timer.async_wait(asio::use_awaitable));
      // `std::monostate` here means the timer finished first: no frame came within `limit`.
      if (std::holds_alternative<std::monostate>(got)) {
        co_return std::nullopt;
      }
      if (auto* text = std::get_if<ws::TextFrame>(&got)) {
        co_return text->text;
      }
      if (!std::holds_alternative<ws::BinaryFrame>(got)) {
        co_return std::nullopt; // closed or ended
      }
    }
  }

  asio::io_context io_;
  ws::Connection connection_;
};

std::vector<std::string> types_of(const std::vector<json>& events) {
  std::vector<std::string> types;
  for (const auto& event : events) {
    types.push_back(event["type"]);
  }
  return types;
}

class ChatSocketTest : public testing::Test {
protected:
  // The pace is set to zero so answers stream without delays. Then a session is opened for the
  // demo member, and a fresh conversation with an empty title is created for that member.
  void SetUp() override {
    ASSERT_TRUE(stand_in.start());
    stand_in.chat().set_pace({0ms, 0ms, 0ms});
    token = *stand_in.state().open_session(fake_service::demo_email);
    user_id = user_of(fake_service::demo_email);
    conversation_id = add_conversation(user_id, "");
  }

  // `update` doubles as a read that returns a value: the lambda's result becomes the call's
  // result.
  std::string user_of(const std::string& email) {
    return stand_in.state().update(
        [&](fake_service::Data& data) { return data.account_by_email(email)->user_id; });
  }

  std::string add_conversation(const std::string& owner, const std::string& title,
                               const std::string& id = "") {
    return stand_in.state().update([&](fake_service::Data& data) {
      fake_service::Conversation conversation;
      // An empty `id` means a fresh id with the `conv_` prefix. A non-empty id is used verbatim,
      // even one that needs escaping in a URL.
      conversation.id = id.empty() ? stand_in.state().new_id("conv_") : id;
      conversation.owner_user_id = owner;
      conversation.title = title;
      data.conversations.push_back(conversation);
      return conversation.id;
    });
  }

  std::string url(const std::string& path_id) {
    return stand_in.server().websocket_origin() + "/chat/conversations/" + path_id + "/ws";
  }

  // Connected and past the first "runner_status".
  void open(ChatClient& client) {
    ASSERT_TRUE(client.connect(url(conversation_id), {"trelm.session.v1", token}));
    auto status = client.next();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, json::parse(frames::runner_status(false)));
  }

  std::vector<fake_service::Message> messages() {
    return stand_in.state().snapshot().messages[conversation_id];
  }

  fake_service::StandIn stand_in{fake_service::StandInOptions{.demo = true}};
  std::string token;
  std::string user_id;
  std::string conversation_id;
};

// The handshake needs exactly two subprotocols, in order: the kind `trelm.session.v1`, then a
// known session token. Another member's conversation gets the same 404 as a missing one.
TEST_F(ChatSocketTest, TheHandshakeNeedsTheSessionAndTheMembersConversation) {
  std::string others = add_conversation(user_of(fake_service::demo_second_factor_email), "");
  struct Case {
    const char* name;
    std::string path_id;
    std::vector<std::string> subprotocols;
    const char* refusal; // none: accepted
  };
  const Case cases[] = {
      {"no subprotocols", conversation_id, {}, "401"},
      {"the token alone", conversation_id, {token}, "401"},
      {"the wrong kind first", conversation_id, {"trelm.session.v2", token}, "401"},
      {"a third one", conversation_id, {"trelm.session.v1", token, "x"}, "401"},
      {"an unknown token", conversation_id, {"trelm.session.v1", "sess_nobody"}, "401"},
      {"another member's conversation", others, {"trelm.session.v1", token}, "404"},
      {"no such conversation", "conv_missing", {"trelm.session.v1", token}, "404"},
      {"the member's conversation", conversation_id, {"trelm.session.v1", token}, nullptr},
  };
  for (const auto& c : cases) {
    ChatClient client;
    auto connected = client.connect(url(c.path_id), c.subprotocols);
    if (c.refusal) {
      ASSERT_FALSE(connected) << c.name;
      EXPECT_THAT(connected.error(), testing::HasSubstr(c.refusal)) << c.name;
    } else {
      ASSERT_TRUE(connected) << c.name << ": " << connected.error();
      // The server selects only the kind; the token is not echoed back as the chosen subprotocol.
      EXPECT_EQ(client.connection().subprotocol(), "trelm.session.v1");
    }
  }

  // An id that needs encoding is read as one decoded segment.
  std::string odd = add_conversation(user_id, "", "a/b c%");
  ChatClient client;
  EXPECT_TRUE(client.connect(url("a%2Fb%20c%25"), {"trelm.session.v1", token}));
  // Refused handshakes are not counted. The one accepted case in the loop is connection 0, and
  // this is connection 1.
  ASSERT_TRUE(stand_in.chat().wait_for_connections(2, 5s));
  EXPECT_EQ(stand_in.chat().connection(1).conversation_id, odd);
}

TEST_F(ChatSocketTest, RecordsFramesAndPlaysAScript) {
  std::vector<fake_service::ChatRequest> requests;
  std::mutex observed_mutex;
  std::vector<std::string> observed; // "<conversation> <frame>", as the observer saw them
  stand_in.chat().observe_frames([&](const std::string& conversation, const std::string& frame) {
    std::lock_guard lock(observed_mutex);
    observed.push_back(conversation + " " + frame);
  });
  // The script gets each user message as a parsed request. Returning a list of steps plays them;
  // returning `std::nullopt` falls back to the keyword answers, as the stored-messages test relies
  // on.
  stand_in.chat().script(
      [&](const fake_service::ChatRequest& request) -> std::optional<std::vector<ChatStep>> {
        requests.push_back(request);
        // Frames are sent verbatim, even one that is not JSON. `AwaitApproval` stops the answer
        // until an approve frame with that id arrives. `Close` ends the connection.
        return std::vector<ChatStep>{
            {ChatStep::Frame{frames::token("Hi")}},
            {ChatStep::Frame{R"(["token"," there",null])"}},
            {ChatStep::Frame{"not json"}},
            {ChatStep::Binary{"\x01\x02"}},
            {ChatStep::Frame{frames::approval_required("ap", "fs.list", "ls")}},
            {ChatStep::AwaitApproval{"ap"}},
            {ChatStep::Pause{10ms}},
            {ChatStep::Frame{frames::done("r1", "refuse")}},
            {ChatStep::Close{}}};
      });
  ChatClient client;
  open(client);
  std::string message =
      R"({"type":"user_message","content":"Hello \"you\"","model":"m/x","mode":"agent"})";
  client.send(message);
  // A frame with another type is recorded but starts no answer: the script ends up called only
  // once.
  client.send("{\"type\": \"noise\"} ");
  EXPECT_EQ(client.next_raw(), frames::token("Hi"));
  EXPECT_EQ(*client.next(), json::array({"token", " there", nullptr}));
  EXPECT_EQ(client.next_raw(), "not json");
  // The binary step between "not json" and this frame is skipped by `next_text`.
  EXPECT_EQ((*client.next())["type"], "approval_required");
  // Nothing arrives within 100 ms, because the script is stopped at `AwaitApproval`.
  EXPECT_FALSE(client.next(100ms)); // waits for the member

  std::string approve = R"({"type":"approve","approval_id":"ap","approve":false})";
  client.send(approve);
  // Once the approval arrives, the script pauses 10 ms, sends `done`, and closes.
  EXPECT_EQ(client.next_raw(), frames::done("r1", "refuse"));
  EXPECT_FALSE(client.next()); // closed

  // Waiting for the close means every frame the client sent has been recorded before the checks
  // below.
  ASSERT_TRUE(stand_in.chat().wait_for_close(0, 5s));
  // Frames are recorded byte for byte and in order, including the noise frame's trailing space.
  EXPECT_EQ(stand_in.chat().frames(0),
            (std::vector<std::string>{message, "{\"type\": \"noise\"} ", approve}));
  {
    std::lock_guard lock(observed_mutex);
    EXPECT_EQ(observed, (std::vector<std::string>{conversation_id + " " + message,
                                                  conversation_id + " {\"type\": \"noise\"} ",
                                                  conversation_id + " " + approve}));
  }
  stand_in.chat().observe_frames(nullptr);
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].content, "Hello \"you\"");
  EXPECT_EQ(requests[0].model, "m/x");
  EXPECT_EQ(requests[0].mode, "agent");
  EXPECT_EQ(requests[0].frame, message);
  EXPECT_EQ(requests[0].conversation_id, conversation_id);
}

// The model is sent as JSON null, which the keyword answers accept.
std::string user_message(const std::string& content) {
  return json{{"type", "user_message"}, {"content", content}, {"model", nullptr}}.dump();
}

// One connection takes every case in turn. Only the first case renames the conversation, which is
// checked after the loop.
TEST_F(ChatSocketTest, AnswersByKeyword) {
  struct Case {
    const char* message;
    std::vector<std::string> kinds; // the kinds of event other than tokens, in order
    json done_marks;                // decision and use case of "done"
  };
  const Case cases[] = {
      {"What is the plan?", {"done", "title_updated"}, {nullptr, nullptr}},
      {"Use a tool please", {"tool_call_started", "tool_result", "done"}, {nullptr, nullptr}},
      {"run the tools",
       {"tool_call_started", "tool_result", "tool_call_started", "tool_result", "tool_call_started",
        "tool_result", "done"},
       {nullptr, nullptr}},
      {"run the SUB agents",
       {"sub_agent", "sub_agent", "tool_call_started", "tool_result", "sub_agent", "sub_agent",
        "done"},
       {nullptr, nullptr}},
      {"dlp check", {"done"}, {nullptr, "dlp:mask:EMAIL,PERSON_NAME"}},
      {"reroute me", {"done"}, {"reroute", nullptr}},
      {"refuse this", {"done"}, {"refuse", nullptr}},
      {"please fail", {"error"}, nullptr},
      {"an injection", {"done"}, {nullptr, nullptr}},
      {"the tasks", {"done"}, {nullptr, nullptr}},
  };
  ChatClient client;
  open(client);
  for (const auto& c : cases) {
    client.send(user_message(c.message));
    // Reading stops at the last kind expected. If the answer's kinds differ, the mismatch shows in
    // the comparison below.
    auto events = client.until(c.kinds.back());
    std::vector<std::string> kinds;
    for (const auto& kind : types_of(events)) {
      if (kind != "token") {
        kinds.push_back(kind);
      }
    }
    EXPECT_EQ(kinds, c.kinds) << c.message;
    auto done = std::find_if(events.begin(), events.end(),
                             [](const json& e) { return e["type"] == "done"; });
    // The error case has no `done`, so its null `done_marks` is never compared.
    if (done != events.end()) {
      EXPECT_THAT((*done)["request_id"].get<std::string>(), testing::StartsWith("req_"));
      EXPECT_EQ(json::array({(*done)["decision"], (*done)["use_case"]}), c.done_marks) << c.message;
      EXPECT_GT((*done)["output_tokens"].get<int>(), 0);
    }
  }
  // Only the first answer renamed the conversation, and the name was stored.
  EXPECT_EQ(stand_in.state().snapshot().conversations.back().title, "What is the plan?");

  // A cut answer ends with a token and no `done`. `until` then stops at the end of the stream, and
  // the next read finds nothing.
  client.send(user_message("now cut it"));
  auto cut = client.until("done");
  ASSERT_FALSE(cut.empty());
  EXPECT_EQ(types_of(cut).back(), "token");
  EXPECT_FALSE(client.next());
}

// The two approvals are answered newest first. The answer's text still reports them in the order
// they were asked, and no tool starts even though one was approved.
TEST_F(ChatSocketTest, TwoApprovalsWaitForBothDecisionsAndRunNothing) {
  ChatClient client;
  open(client);
  client.send(user_message("two approvals please"));
  auto asked = client.until("approval_required");
  auto more = client.until("approval_required");
  std::string older = asked.back()["approval_id"];
  std::string newer = more.back()["approval_id"];
  EXPECT_NE(older, newer);
  EXPECT_EQ(asked.back()["tool"], "fs.list");
  EXPECT_EQ(more.back()["tool"], "fs.read");
  client.send(json{{"type", "approve"}, {"approval_id", newer}, {"approve", true}}.dump());
  client.send(json{{"type", "approve"}, {"approval_id", older}, {"approve", false}}.dump());
  auto answer = client.until("done");
  std::string text;
  for (const auto& event : answer) {
    if (event["type"] == "token") {
      text += event["text"].get<std::string>();
    }
    EXPECT_NE(event["type"], "tool_call_started");
  }
  EXPECT_THAT(text, testing::StartsWith("You approved `fs.read`. You denied `fs.list`. "));
}

// A held event type: an answer sends everything before it, then waits there, on every
// connection, until the test lets it go; a reset lets held answers go too.
TEST_F(ChatSocketTest, AHeldEventWaitsUntilTheTestReleasesIt) {
  auto& chat = stand_in.chat();
  chat.hold_events("done");
  ChatClient first;
  open(first);
  ChatClient second;
  open(second);
  first.send(user_message("tell me about the plan"));
  second.send(user_message("tell me about the budget"));
  // `eventually` polls until both answers are stopped at `done`. The hold is per event type, so no
  // token is held.
  ASSERT_TRUE(test_support::eventually([&] { return chat.held_events("done") == 2; }));
  EXPECT_EQ(chat.held_events("token"), 0U);
  // Everything before the end has been sent.
  std::vector<std::string> sent;
  // The wait is cut off after 200 ms of silence, which drains every frame sent before the held
  // `done`.
  while (auto event = first.next(200ms)) {
    sent.push_back((*event)["type"]);
  }
  ASSERT_FALSE(sent.empty());
  EXPECT_THAT(sent, testing::Each(testing::Eq("token")));

  // Releasing returns how many held events went out and ends the hold. A second release with no
  // hold in place returns none.
  EXPECT_EQ(chat.release_events("done"), std::optional<std::size_t>(2));
  EXPECT_EQ(types_of(first.until("done")).back(), "done");
  EXPECT_EQ(types_of(second.until("done")).back(), "done");
  EXPECT_EQ(chat.release_events("done"), std::nullopt); // the hold has ended

  chat.hold_events("done");
  first.send(user_message("and the venue?"));
  ASSERT_TRUE(test_support::eventually([&] { return chat.held_events("done") == 1; }));
  // The reset lets the held answer go without a release. The pace is then set to zero again, as in
  // `SetUp`.
  chat.reset();
  chat.set_pace({0ms, 0ms, 0ms});
  EXPECT_EQ(types_of(first.until("done")).back(), "done");
}

TEST_F(ChatSocketTest, TheLongAnswerHasTwentyThousandTokens) {
  ChatClient client;
  open(client);
  client.send(user_message("a long one"));
  // `until` reads all 20000 token frames before the `done`.
  auto events = client.until("done");
  ASSERT_EQ(events.back()["type"], "done");
  EXPECT_EQ(events.back()["output_tokens"], 20000);
  auto tokens = std::count_if(events.begin(), events.end(),
                              [](const json& e) { return e["type"] == "token"; });
  EXPECT_EQ(tokens, 20000);
}

TEST_F(ChatSocketTest, StoresBothSidesAsTheConversationsMessages) {
  stand_in.chat().script(
      [](const fake_service::ChatRequest& request) -> std::optional<std::vector<ChatStep>> {
        if (request.content == "second") {
          // Only "ial" is stored for this cut answer, as the check at the end shows. The first
          // token frame's text is not part of the stored content.
          return std::vector<ChatStep>{{ChatStep::Frame{frames::token("part", 1U)}},
                                       {ChatStep::Frame{frames::token("ial")}},
                                       {ChatStep::Cut{}}};
        }
        return std::nullopt;
      });
  ChatClient client;
  open(client);
  client.send(user_message("first"));
  auto first = client.until("title_updated");
  std::string streamed;
  for (const auto& event : first) {
    if (event["type"] == "token") {
      streamed += event["text"].get<std::string>();
    }
  }
  // In this answer `title_updated` follows `done`, so `done` is the second-to-last event.
  auto done = first[first.size() - 2];
  client.send(user_message("second"));
  client.until("done");
  // The cut closes the connection; waiting for that close makes sure both answers are stored
  // before the snapshot.
  ASSERT_TRUE(stand_in.chat().wait_for_close(0, 5s));

  auto stored = messages();
  ASSERT_EQ(stored.size(), 4U);
  EXPECT_EQ(stored[0].role, "user");
  EXPECT_EQ(stored[0].content, "first");
  EXPECT_EQ(stored[1].role, "assistant");
  EXPECT_EQ(stored[1].content["text"], streamed);
  EXPECT_EQ(stored[1].content["request_id"].get<std::string>(), done["request_id"]);
  // A plain answer stores no `decision` key at all.
  EXPECT_FALSE(stored[1].content.contains("decision"));
  EXPECT_EQ(stored[2].content, "second");
  EXPECT_EQ(stored[3].content, (nlohmann::ordered_json{{"text", "ial"}}));
}

// Plays the member's runner on the control socket: says hello with the install token, answers
// each tool call with its arguments echoed, and keeps the calls it got.
class Runner {
public:
  // The thread runs `io_` until the destructor stops it; `play` is the only work posted to it.
  Runner(fake_service::StandIn& stand_in, const std::string& install_token) {
    std::string url = stand_in.server().websocket_origin() + fake_service::kRunnerControlPath;
    thread_ = std::thread([this, url, install_token] {
      asio::co_spawn(io_, play(url, install_token), asio::detached);
      io_.run();
    });
  }
  // Stops playing; the connection closes with the context.
  ~Runner() {
    io_.stop();
    thread_.join();
  }
  std::vector<json> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

private:
  // Connects to the runner control path and sends hello with the install token. It then records
  // each `tool_call`'s data and answers with that call's id and a fixed listing. Any non-text
  // frame ends the loop.
  asio::awaitable<void> play(std::string url, std::string install_token) {
    auto connection = co_await ws::connect(url);
    if (!connection) {
      co_return;
    }
    json hello{{"type", "hello"}, {"install_token", install_token}, {"platform", "linux"}};
    co_await connection->send_text(hello.dump());
    for (;;) {
      auto frame = co_await connection->next();
      auto* text = std::get_if<ws::TextFrame>(&frame);
      if (!text) {
        co_return;
      }
      json message = json::parse(text->text);
      if (message["type"] == "tool_call") {
        {
          std::lock_guard lock(mutex_);
          calls_.push_back(message["data"]);
        }
        json result{{"type", "tool_result"},
                    {"id", message["data"]["id"]},
                    {"ok", true},
                    {"output", {{"entries", json::array({{{"name", "notes.md"}}})}}}};
        co_await connection->send_text(result.dump());
      }
    }
  }

  asio::io_context io_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<json> calls_;
};

TEST_F(ChatSocketTest, RunnerStatusAndApprovalsGoThroughTheMembersRunner) {
  std::string install_token = "rit_test";
  // The runner is stored under the member's user id with the install token, and the same token is
  // registered with the runner control under the runner's id.
  stand_in.state().update([&](fake_service::Data& data) {
    fake_service::Runner runner;
    runner.id = "8f14e45f-ceea-467f-a9f0-6f8b2f1e0a01";
    runner.owner_user_id = user_id;
    runner.install_token = install_token;
    data.runners.push_back(runner);
  });
  stand_in.runner_control().add_install_token(install_token,
                                              "8f14e45f-ceea-467f-a9f0-6f8b2f1e0a01");

  ChatClient client;
  open(client);
  auto runner = std::make_unique<Runner>(stand_in, install_token);
  // A runner connecting pushes a new runner status to the chat connection that is already open.
  EXPECT_EQ(client.next_raw(), frames::runner_status(true));

  client.send(user_message("approve this"));
  auto asked = client.until("approval_required");
  std::string approval_id = asked.back()["approval_id"];
  client.send(json{{"type", "approve"}, {"approval_id", approval_id}, {"approve", true}}.dump());
  auto ran = client.until("tool_result");
  EXPECT_EQ(ran.back()["ok"], true);
  // `output_preview` holds the runner's `output` as compact JSON text.
  EXPECT_EQ(ran.back()["output_preview"], R"({"entries":[{"name":"notes.md"}]})");
  ASSERT_EQ(runner->calls().size(), 1U);
  EXPECT_EQ(runner->calls()[0]["tool"], "fs.list");
  // The tunnel carries the approval as a UUID (a runner refuses any other id), not the chat's id.
  EXPECT_TRUE(base::Uuid::parse(runner->calls()[0]["approval_id"].get<std::string>()));
  client.until("done");

  // Denied: the tool never runs.
  client.send(user_message("approve again"));
  approval_id = client.until("approval_required").back()["approval_id"];
  client.send(json{{"type", "approve"}, {"approval_id", approval_id}, {"approve", false}}.dump());
  auto denied = types_of(client.until("done"));
  // The denied approval produces no `tool_result`, and the runner's call count stays at one.
  EXPECT_EQ(std::count(denied.begin(), denied.end(), "tool_result"), 0);
  EXPECT_EQ(runner->calls().size(), 1U);

  // Destroying the runner stops its context and closes its socket, and the chat then reports the
  // runner as absent.
  runner.reset();
  EXPECT_EQ(client.next_raw(), frames::runner_status(false));
}

} // namespace
