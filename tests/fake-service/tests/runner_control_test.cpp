/*
 * Drives RunnerControl through real websocket clients against a started fake_service::Server. It
 * covers registration by install token, refusal of a reused credential, reconnection by runner
 * token, policy frames, tool calls, scripted hello replies, and the link that copies online status
 * into State. play_runner runs its own io_context and blocks until its coroutine ends. Tests call
 * it inline when the server ends the connection. They run it on a std::thread when the test must
 * act on the control side while the runner is still connected.
 */
#include "base/websocket.hpp"
#include "fake_service/runner_control.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <test_support/waits.hpp>
#include <thread>

namespace {

namespace asio = boost::asio;
namespace ws = base::websocket;
using fake_service::RunnerControl;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kRunnerId = "8f14e45f-ceea-467f-a9f0-6f8b2f1e0a01";

// Plays a runner: says `hello`, then answers each "tool_call" with a fixed result, and returns
// the text frames it received.
std::vector<std::string> play_runner(const std::string& url, const std::string& hello,
                                     std::size_t frames_wanted) {
  // Each call gets a fresh io_context, and run() returns only after the detached coroutine
  // finishes, so the function blocks until the connection ends or enough frames have arrived.
  asio::io_context context;
  std::vector<std::string> received;
  asio::co_spawn(
      context,
      [&]() -> asio::awaitable<void> {
        auto connection = co_await ws::connect(url);
        // A failed connect returns an empty vector, which the callers' size checks then catch.
        if (!connection) {
          co_return;
        }
        co_await connection->send_text(hello);
        // With a count larger than the server will send, such as 5 or 100, the loop ends only when
        // next() yields something other than a text frame, which happens when the server closes or
        // cuts the connection.
        while (received.size() < frames_wanted) {
          auto frame = co_await connection->next();
          auto* text = std::get_if<ws::TextFrame>(&frame);
          if (!text) {
            co_return;
          }
          received.push_back(text->text);
          // Parsing with exceptions disabled turns non-JSON such as "not json" into a value that
          // is_object() rejects, so such frames are only recorded and never answered.
          json message = json::parse(text->text, nullptr, false);
          if (message.is_object() && message["type"] == "tool_call") {
            // The reply reuses the call's id and echoes its args under output.echo, which the
            // tool-call test compares against call_tool's result.
            json result{{"type", "tool_result"},
                        {"id", message["data"]["id"]},
                        {"ok", true},
                        {"output", {{"echo", message["data"]["args"]}}}};
            co_await connection->send_text(result.dump());
          }
        }
      },
      asio::detached);
  context.run();
  return received;
}

// In these tests the key is install_token or runner_token; the "linux" platform is what the online
// callback and the linked State check for.
std::string hello_with(const char* key, const std::string& token) {
  json hello{{"type", "hello"}, {"protocol", 1}, {"version", "0.1.0"}, {"platform", "linux"}};
  hello[key] = token;
  return hello.dump();
}

class RunnerControlTest : public testing::Test {
protected:
  // A failed start aborts the test before any runner tries to connect.
  void SetUp() override { ASSERT_TRUE(server.start()); }
  std::string url() const { return server.websocket_origin() + fake_service::kRunnerControlPath; }

  fake_service::Server server;
  // Members initialise in declaration order, so server exists before control is built from it.
  RunnerControl control{server};
};

TEST_F(RunnerControlTest, RegistersOnceThenKnowsTheRunnerToken) {
  control.add_install_token("install-1", kRunnerId);
  std::vector<std::pair<std::string, bool>> online_changes;
  control.on_online_change([&](const std::string& id, bool online, const json& hello) {
    online_changes.emplace_back(id, online);
    EXPECT_EQ(hello["platform"], "linux");
  });

  // The first connection with the install token gets one frame, "registered", which carries a
  // newly issued runner token.
  auto first = play_runner(url(), hello_with("install_token", "install-1"), 1);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(control.issued_runner_tokens().size(), 1u);
  const std::string token = control.issued_runner_tokens()[0];
  EXPECT_EQ(first[0], R"({"type":"registered","data":{"runner_id":")" + std::string(kRunnerId) +
                          R"(","runner_token":")" + token + R"("}})");

  // The install token is single-use, so a second hello with it is denied.
  auto reused = play_runner(url(), hello_with("install_token", "install-1"), 1);
  EXPECT_EQ(reused, std::vector<std::string>{
                        R"({"type":"denied","data":{"reason":"unknown or used credential"}})"});

  auto known = play_runner(url(), hello_with("runner_token", token), 1);
  EXPECT_EQ(known, std::vector<std::string>{R"({"type":"hello_ok","data":{"runner_id":")" +
                                            std::string(kRunnerId) + R"("}})"});

  // Waiting for connection 2 to close ensures every online change has been reported. Connection 1
  // was denied and has no runner id, so only connections 0 and 2 report, giving four changes.
  ASSERT_TRUE(control.wait_for_close(2, 5s));
  EXPECT_EQ(control.connection_count(), 3u);
  EXPECT_EQ(control.frames(0), std::vector<std::string>{hello_with("install_token", "install-1")});
  EXPECT_EQ(control.connection(0).runner_id, kRunnerId);
  EXPECT_EQ(control.connection(1).runner_id, std::nullopt);
  EXPECT_THAT(online_changes, testing::ElementsAre(std::pair<std::string, bool>{kRunnerId, true},
                                                   std::pair<std::string, bool>{kRunnerId, false},
                                                   std::pair<std::string, bool>{kRunnerId, true},
                                                   std::pair<std::string, bool>{kRunnerId, false}));
}

TEST_F(RunnerControlTest, CallsAToolOnTheLiveConnectionAndSendsScriptedFrames) {
  control.add_runner_token("rt-known", kRunnerId);
  control.send_policy_on_accept(RunnerControl::policy_frame("allowlist", {"git status"}, "auto"));
  std::vector<std::string> runner_saw;
  // The runner plays on another thread because call_tool blocks this thread until the runner
  // answers or 5s pass.
  std::thread runner(
      [&] { runner_saw = play_runner(url(), hello_with("runner_token", "rt-known"), 3); });

  // One recorded frame on connection 0, the hello, means the runner is connected before the tool
  // is called.
  ASSERT_TRUE(control.wait_for_frames(0, 1, 5s));
  auto result = control.call_tool(kRunnerId, "fs.read", json{{"path", "a.txt"}}, std::nullopt, 5s);
  runner.join();

  ASSERT_TRUE(result.has_value());
  EXPECT_EQ((*result)["output"], (json{{"echo", {{"path", "a.txt"}}}}));
  // The runner saw three frames: index 1 is the policy sent on accept and index 2 is the tool
  // call.
  ASSERT_EQ(runner_saw.size(), 3u);
  EXPECT_EQ(
      runner_saw[1],
      R"({"type":"policy","data":{"fs_write_mode":"auto","shell_allowlist":["git status"],"shell_mode":"allowlist"}})");
  json call = json::parse(runner_saw[2]);
  EXPECT_EQ(call["type"], "tool_call");
  EXPECT_EQ(call["data"]["approval_id"], nullptr);
  EXPECT_EQ(call["data"]["id"], (*result)["id"]);

  // play_runner returned after its third frame and closed the connection, so the runner is offline
  // and a further call returns nullopt.
  EXPECT_FALSE(control.online(kRunnerId));
  EXPECT_EQ(control.call_tool(kRunnerId, "fs.read", json::object(), std::nullopt, 1s),
            std::nullopt);
}

TEST_F(RunnerControlTest, ScriptedHelloRepliesAndTheirEndings) {
  // Connection 0 ends with a close and connection 1 with a cut; both send a non-JSON frame before
  // hello_ok.
  control.script_hello([](std::size_t connection, const std::string&) {
    fake_service::HelloReply reply;
    reply.frames = {"not json", RunnerControl::hello_ok_frame(kRunnerId)};
    reply.then = connection == 0 ? fake_service::HelloReply::Then::Close
                                 : fake_service::HelloReply::Then::Cut;
    return reply;
  });
  // Five frames are wanted but only two come, so each runner stops only when the server ends the
  // connection.
  EXPECT_EQ(play_runner(url(), "{}", 5),
            (std::vector<std::string>{"not json", RunnerControl::hello_ok_frame(kRunnerId)}));
  EXPECT_EQ(play_runner(url(), "{}", 5).size(), 2u);
  // A cut connection still counts as closed.
  EXPECT_TRUE(control.wait_for_close(1, 5s));
}

TEST(RunnerControlLink, RegistersCreatedRunnersAndKeepsTheirOnlineFlag) {
  fake_service::State state;
  fake_service::Server server;
  RunnerControl control(server);
  // The link is made before the server starts, so connections accepted afterwards update State.
  fake_service::link_runner_control(control, state);
  ASSERT_TRUE(server.start());
  state.update([](fake_service::Data& data) {
    fake_service::Runner runner;
    runner.id = kRunnerId;
    runner.install_token = "install-linked";
    data.runners.push_back(runner);
  });
  // The runner must exist in Data and be announced through notify_runner_created before its
  // install token is accepted.
  state.notify_runner_created({kRunnerId, "user-1", "box", "install-linked"});

  std::string url = server.websocket_origin() + fake_service::kRunnerControlPath;
  // Asking for 100 frames keeps the runner connected until the test cuts it.
  std::thread runner([&] { play_runner(url, hello_with("install_token", "install-linked"), 100); });
  ASSERT_TRUE(control.wait_for_frames(0, 1, 5s));
  auto online = [&] {
    return state.update([](fake_service::Data& data) { return data.runner(kRunnerId)->online; });
  };
  // The online flag is set asynchronously, so the test polls for it.
  EXPECT_TRUE(test_support::eventually(online));
  EXPECT_EQ(state.snapshot().runners[0].platform, "linux");
  // Cutting connection 0 ends the runner's loop, which lets the thread be joined; once the close
  // is recorded the flag is expected to be false.
  control.cut(0);
  runner.join();
  ASSERT_TRUE(control.wait_for_close(0, 5s));
  EXPECT_FALSE(online());
}

} // namespace
