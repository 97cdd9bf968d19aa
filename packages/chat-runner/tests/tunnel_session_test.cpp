#include "long_texts.hpp"
#include "test_support/tls_authority.hpp"
#include "trelm_chat_runner/runner_token.hpp"
#include "tunnel_test_support.hpp"

#include <algorithm>
#include <cstdio>
#include <set>
#include <thread>

namespace {

using namespace tunnel_test;
using fake_service::HelloReply;
using fake_service::RunnerControl;
using nlohmann::json;
using trelm_chat_runner::tunnel::default_policy;
using trelm_chat_runner::tunnel::RunnerPolicy;

constexpr const char* kTarget = "trelm_chat_runner::tunnel";

std::string body(std::string_view message, std::string_view fields = "") {
  std::string text = std::string(kTarget) + ": " + std::string(message);
  if (!fields.empty()) {
    text += " " + std::string(fields);
  }
  return text;
}

std::string tool_result(const std::string& id, bool ok, const std::string& output) {
  return R"({"type":"tool_result","id":")" + id + R"(","ok":)" + (ok ? "true" : "false") +
         R"(,"output":)" + output + "}";
}

using SessionTest = TunnelTest;

TEST_F(SessionTest, HelloCarriesExactlyOneCredential) {
  struct Case {
    const char* name;
    std::optional<std::string> token_file;
    std::optional<std::string> install_token;
    std::string expected_hello;
  };
  const std::string install = secret("inst-9c1e");
  const std::string stored = secret("rt-stored-77");
  const Case cases[] = {
      {"install token only", std::nullopt, install, hello_text(install, std::nullopt)},
      {"the token on file wins", stored + "\n", install, hello_text(std::nullopt, stored)},
      {"a blank token file counts as none", " \n\t", install, hello_text(install, std::nullopt)},
      {"token file, no install token", stored, std::nullopt, hello_text(std::nullopt, stored)},
  };
  control.script_hello(
      answer_with({RunnerControl::hello_ok_frame(kRunnerId)}, HelloReply::Then::Close));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    std::filesystem::remove(token_path());
    if (c.token_file) {
      write_file(token_path(), *c.token_file);
    }
    SessionDriver session(config(c.install_token));
    EXPECT_EQ(session.outcome(), SessionOutcome::Ended) << c.name;
    ASSERT_TRUE(control.wait_for_frames(i, 1, kHangGuard)) << c.name;
    EXPECT_EQ(control.frames(i)[0], c.expected_hello) << c.name;
    EXPECT_EQ(control.connection(i).request.header("Sec-WebSocket-Protocol"), std::nullopt);
  }
}

TEST_F(SessionTest, WithoutAnyCredentialItConnectsThenGivesUpSilently) {
  SessionDriver session(config(std::nullopt));
  EXPECT_EQ(session.outcome(), SessionOutcome::Fatal);
  ASSERT_TRUE(control.wait_for_close(0, kHangGuard));
  EXPECT_TRUE(control.frames(0).empty());
  const std::string message =
      "chat runner has no credential: no persisted runner token and TRELM_CHAT_INSTALL_TOKEN is "
      "unset \u2014 configure one and restart";
  EXPECT_EQ(message.size(), 124u);
  EXPECT_TRUE(logged("ERROR", body(message)));
}

TEST_F(SessionTest, TheFirstControlFrameDecides) {
  struct Case {
    const char* name;
    std::vector<std::string> frames;
    HelloReply::Then then;
    SessionOutcome outcome;
    std::string level;
    std::string log_body;
  };
  const std::string token = secret("rt-issued-5d2a");
  const std::string upper_id = "{0B7F6B0E-7D5E-4C53-9A57-2B1F7C9E4D21}";
  const Case cases[] = {
      {"registered",
       {RunnerControl::registered_frame(kRunnerId, token)},
       HelloReply::Then::Close,
       SessionOutcome::Ended,
       "INFO",
       body("install token consumed; runner registered \u2014 long-lived token persisted",
            "runner_id=" + std::string(kRunnerId))},
      {"hello_ok",
       {RunnerControl::hello_ok_frame(upper_id)},
       HelloReply::Then::Close,
       SessionOutcome::Ended,
       "INFO",
       body("chat runner connected", "runner_id=" + std::string(kRunnerId))},
      {"denied",
       {RunnerControl::denied_frame("revoked by admin")},
       HelloReply::Then::KeepOpen,
       SessionOutcome::Fatal,
       "ERROR",
       body("control plane denied the runner credential \u2014 giving up (fix the token and "
            "restart)",
            "reason=revoked by admin")},
      {"policy first",
       {RunnerControl::policy_frame("allowlist", {"ls"}, "auto")},
       HelloReply::Then::KeepOpen,
       SessionOutcome::Failed,
       "WARN",
       body("unexpected first control frame", "kind=policy")},
      {"tool_call first",
       {RunnerControl::tool_call_frame(kRunnerId, "fs.list", json{{"path", "."}}, std::nullopt)},
       HelloReply::Then::KeepOpen,
       SessionOutcome::Failed,
       "WARN",
       body("unexpected first control frame", "kind=tool_call")},
      {"text that is no control message",
       {"{\"type\":\"hello_ok\"}"},
       HelloReply::Then::KeepOpen,
       SessionOutcome::Failed,
       "WARN",
       body("chat runner closed before answering hello")},
      {"a Close frame",
       {},
       HelloReply::Then::Close,
       SessionOutcome::Failed,
       "WARN",
       body("chat runner closed before answering hello")},
      {"a dropped connection",
       {},
       HelloReply::Then::Cut,
       SessionOutcome::Failed,
       "WARN",
       body("chat runner closed before answering hello")},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    std::filesystem::remove(token_path());
    control.script_hello(answer_with(c.frames, c.then));
    SessionDriver session(config(secret("inst-first-frame")));
    EXPECT_EQ(session.outcome(), c.outcome) << c.name;
    EXPECT_TRUE(logged(c.level, c.log_body)) << c.name << "\n" << log.text();
    // A first "policy" is not applied; a first "tool_call" is never answered.
    EXPECT_EQ(session.policy(), default_policy()) << c.name;
    ASSERT_TRUE(control.wait_for_close(i, kHangGuard));
    EXPECT_EQ(control.frames(i).size(), 1u) << c.name;
  }
  EXPECT_FALSE(logged_containing("unparseable control frame"));
  EXPECT_EQ(trelm_chat_runner::read_runner_token(token_path()), std::nullopt)
      << "only the registered case writes the token";
}

TEST_F(SessionTest, RegistrationStoresThePrivateTokenFile) {
  const std::string token = secret("rt-new-3f9b");
  control.script_hello(
      answer_with({RunnerControl::registered_frame(kRunnerId, token)}, HelloReply::Then::Close));
  SessionDriver session(config(secret("inst-reg")));
  EXPECT_EQ(session.outcome(), SessionOutcome::Ended);
  EXPECT_EQ(read_file(token_path()), token);
  EXPECT_EQ(mode_of(token_path()), 0600u);
  EXPECT_EQ(mode_of(token_path().parent_path()), 0700u);
}

TEST_F(SessionTest, ATokenThatCannotBePersistedFailsTheSession) {
  write_file(folder.path() / "config", "a file where the folder should be");
  control.script_hello(
      answer_with({RunnerControl::registered_frame(kRunnerId, secret("rt-lost"))}));
  SessionDriver session(config(secret("inst-lost")));
  EXPECT_EQ(session.outcome(), SessionOutcome::Failed);
  EXPECT_TRUE(logged_containing("ERROR " + body("failed to persist the runner token", "error=")));
}

// A ping and a binary frame every 100 ms for as long as the session lives: a deadline that they
// pushed back would never come, so the session gives up only because they do not.
TEST_F(SessionTest, NoAnswerByTheDeadlineFailsAndPingsDoNotExtendIt) {
  control.script_hello(answer_with({}));
  auto settings = config(secret("inst-silent"));
  settings.tuning.first_frame_timeout = 600ms;
  const auto started = std::chrono::steady_clock::now(); // before the deadline can begin
  SessionDriver session(settings);
  ASSERT_TRUE(control.wait_for_frames(0, 1, kHangGuard));
  const auto give_up_by = std::chrono::steady_clock::now() + kHangGuard;
  while (!control.wait_for_close(0, 100ms) && std::chrono::steady_clock::now() < give_up_by) {
    control.ping(0);
    control.send_binary(0, "\x01\x02");
  }
  EXPECT_EQ(session.outcome(), SessionOutcome::Failed) << "the pings kept the session waiting";
  EXPECT_GE(std::chrono::steady_clock::now() - started, 600ms); // not before the deadline
  EXPECT_TRUE(logged("WARN", body("chat runner closed before answering hello")));
}

TEST_F(SessionTest, BinaryFramesAndPingsBeforeTheAnswerAreSkipped) {
  control.script_hello(answer_with({}));
  SessionDriver session(config(secret("inst-binary")));
  ASSERT_TRUE(control.wait_for_frames(0, 1, kHangGuard));
  control.send_binary(0, "{\"type\":\"hello_ok\",\"data\":{\"runner_id\":\"x\"}}");
  control.ping(0);
  control.send(0, RunnerControl::hello_ok_frame(kRunnerId));
  control.close(0);
  EXPECT_EQ(session.outcome(), SessionOutcome::Ended);
  EXPECT_TRUE(logged("INFO", body("chat runner connected", "runner_id=" + std::string(kRunnerId))));
}

// An accepted session: heartbeats, frames it cannot read, mid-session answers to hello, policy
// updates, and the end by a Close frame.
TEST_F(SessionTest, AnAcceptedSessionKeepsGoingUntilTheServiceCloses) {
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  auto settings = config(secret("inst-connected"));
  settings.tuning.heartbeat_period = 250ms;
  SessionDriver session(settings);

  ASSERT_TRUE(control.wait_for_frames(0, 4, kHangGuard)) << "hello and three heartbeats";
  auto frames = control.frames(0);
  auto times = control.frame_times(0);
  // Beat i is due i periods after the acceptance, which came after the connection opened: never
  // sooner (a late beat does not push the next one back, so only this bound holds on a loaded
  // machine), and one a period or so after the one before it.
  const auto opened = control.connection(0).opened_at;
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(frames[i], R"({"type":"heartbeat","version":"0.1.0"})");
    EXPECT_GE(times[i] - opened, static_cast<int>(i) * 250ms) << "heartbeat " << i;
    EXPECT_LT(times[i] - times[i - 1], 1000ms) << "heartbeat " << i;
  }

  std::string deep_inside_data =
      R"({"type":"policy","data":)" + std::string(200, '[') + std::string(200, ']') + "}";
  control.send(0, "not json at all");
  control.send(0, deep_inside_data);
  control.send(0, RunnerControl::denied_frame("mid-session"));
  control.send(0, RunnerControl::registered_frame(kRunnerId, secret("rt-mid-session")));
  control.send(0, RunnerControl::policy_frame("allowlist", {"git status"}, "auto"));
  // A call answers only after everything before it was handled.
  control.send(0, RunnerControl::tool_call_frame("11111111-2222-4333-8444-555555555555",
                                                 "Shell.exec", json::object(), std::nullopt));
  ASSERT_TRUE(control.wait_for_frame_of_type(0, "tool_result", kHangGuard).has_value());

  EXPECT_EQ(session.policy(), (RunnerPolicy{"allowlist", {"git status"}, "auto"}));
  EXPECT_FALSE(std::filesystem::exists(token_path())) << "a mid-session registered stores nothing";
  EXPECT_TRUE(logged_containing("WARN " + body("unparseable control frame", "error=")));
  std::size_t unparseable = 0;
  for (const auto& line : log.lines()) {
    unparseable += line.find("unparseable control frame") != std::string::npos;
  }
  EXPECT_EQ(unparseable, 2u);

  control.close(0);
  EXPECT_EQ(session.outcome(), SessionOutcome::Ended);
  EXPECT_TRUE(logged("INFO", body("control plane closed the tunnel")));
}

// A service that floods the tunnel with huge frames it knows the runner cannot read: the log
// gets a few short lines, not the frames.
TEST_F(SessionTest, AFloodOfHugeUnreadableFramesLogsLittle) {
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  SessionDriver session(config(secret("inst-flooded")));
  ASSERT_TRUE(control.wait_for_frames(0, 1, kHangGuard));
  const std::string huge_tag(std::size_t{1} << 20, 'x');
  for (int i = 0; i < 30; ++i) {
    control.send(0, R"({"type":")" + huge_tag + R"(","data":{}})");
  }
  // A call sent after the flood answers once every frame before it was handled.
  control.send(0, RunnerControl::tool_call_frame("90000000-0000-4000-8000-000000000001",
                                                 "Shell.exec", json::object(), std::nullopt));
  ASSERT_TRUE(control.wait_for_frame_of_type(0, "tool_result", kHangGuard).has_value());
  std::size_t lines = 0;
  for (const auto& line : log.lines()) {
    if (line.find("unparseable control frame") != std::string::npos) {
      ++lines;
      EXPECT_LT(line.size(), 2 * base::log::kMaxFieldValueBytes);
    }
  }
  EXPECT_GE(lines, 1u);
  EXPECT_LE(lines, 10u);
  control.close(0);
  EXPECT_EQ(session.outcome(), SessionOutcome::Ended);
}

// `count` empty objects in an array.
std::string empty_objects(std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    text += i > 0 ? ",{}" : "{}";
  }
  return text + "]";
}

// Frames that would pass the room left in the runner's memory ceiling once built are never built:
// a call is answered "runner busy" with its id at once, any other message is dropped with a WARN,
// and the session goes on serving the frames after them.
TEST_F(SessionTest, AFrameThatWouldPassTheMemoryCeilingIsRefusedWithoutBeingBuilt) {
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  SessionDriver session(config(secret("inst-ceiling")));
  ASSERT_TRUE(control.wait_for_frames(0, 1, kHangGuard));

  // A million empty objects: 3 MB of text, about 90 MB once built.
  const std::string big_call = "a1000000-0000-4000-8000-000000000001";
  control.send(0, R"({"type":"tool_call","data":{"id":")" + big_call +
                      R"(","tool":"fs.glob","args":{"pattern":"*","pad":)" +
                      empty_objects(1'000'000) + "}}}");
  // Three million empty texts: 9 MB of text, about 100 MB as the policy's allow-list.
  std::string allowlist = R"("")";
  for (int i = 1; i < 3'000'000; ++i) {
    allowlist += R"(,"")";
  }
  control.send(0, R"({"type":"policy","data":{"shell_mode":"allowlist","shell_allowlist":[)" +
                      allowlist + "]}}");
  const std::string small_call = "a1000000-0000-4000-8000-000000000002";
  control.send(0, RunnerControl::policy_frame("allowlist", {"ls"}, "auto"));
  control.send(
      0, RunnerControl::tool_call_frame(small_call, "fs.list", json{{"path", "."}}, std::nullopt));

  ASSERT_TRUE(control.wait_for_frames(0, 3, kHangGuard));
  const auto frames = control.frames(0);
  EXPECT_EQ(frames[1], tool_result(big_call, false,
                                   R"({"error":"runner busy: more than 67108864 bytes held by )"
                                   R"(the runner's tool calls"})"));
  EXPECT_EQ(frames[2], tool_result(small_call, true, R"({"entries":[],"truncated":false})"));
  // Nothing was drawn for the frames refused: the small call alone took its part.
  EXPECT_LT(session.memory().peak(), std::size_t{1} << 20U);
  EXPECT_TRUE(logged_containing(
      body("policy refused; the policy in force stays", "error=the policy would hold ")));
  EXPECT_TRUE(logged_containing("bytes, more than the 16777216 a policy may hold"));
  EXPECT_EQ(session.policy(), (RunnerPolicy{"allowlist", {"ls"}, "auto"}));
  control.close(0);
  EXPECT_EQ(session.outcome(), SessionOutcome::Ended);
}

// The policy in force holds its part of the runner's memory ceiling for as long as it is in
// force; one that would hold more than a policy may is refused and the one in force stays.
TEST_F(SessionTest, ThePolicyInForceHoldsItsPartOfTheCeilingAndATooLargeOneLeavesItInForce) {
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  SessionDriver session(config(secret("inst-policies")));
  ASSERT_TRUE(control.wait_for_frames(0, 1, kHangGuard));
  auto entries = [](std::size_t count) {
    std::vector<std::string> allowlist;
    for (std::size_t i = 0; i < count; ++i) {
      allowlist.push_back(long_texts::filled("entry ", std::to_string(i), 100));
    }
    allowlist.emplace_back("printf");
    return allowlist;
  };
  // A call sent after a policy answers once the policy has been handled.
  auto apply = [&](std::string frame) {
    const std::size_t from = control.frames(0).size();
    control.send(0, std::move(frame));
    control.send(0, RunnerControl::tool_call_frame("d0000000-0000-4000-8000-000000000001",
                                                   "shell.exec", json{{"command", "printf ok"}},
                                                   std::nullopt));
    return control.wait_for_frame_of_type(0, "tool_result", kHangGuard, from);
  };

  const auto in_force = entries(40'000);
  const auto ran = apply(RunnerControl::policy_frame("allowlist", in_force, "auto"));
  ASSERT_TRUE(ran.has_value());
  EXPECT_EQ(json::parse(*ran)["ok"], true) << *ran;
  // About 4.5 MB of texts and a buffer of 2 MB, for as long as the policy is in force.
  EXPECT_GT(session.memory().held(), std::size_t{5} << 20U);
  EXPECT_LT(session.memory().held(), std::size_t{8} << 20U);

  // 120,000 entries: 12 MB of text, about 19 MB once built.
  ASSERT_TRUE(apply(RunnerControl::policy_frame("allowlist", entries(120'000), "auto")));
  EXPECT_TRUE(logged_containing(
      body("policy refused; the policy in force stays", "error=the policy would hold ")));
  EXPECT_EQ(session.policy(), (RunnerPolicy{"allowlist", in_force, "auto"}));
  EXPECT_GT(session.memory().held(), std::size_t{5} << 20U);

  const auto refused = apply(RunnerControl::policy_frame("ask", {}, "ask"));
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(json::parse(*refused)["ok"], false) << *refused;
  EXPECT_TRUE(eventually([&] { return session.memory().held() < 1024; }, kHangGuard))
      << session.memory().held();
  control.close(0);
  EXPECT_EQ(session.outcome(), SessionOutcome::Ended);
}

TEST_F(SessionTest, ADroppedConnectionEndsTheSession) {
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  SessionDriver session(config(secret("inst-drop")));
  ASSERT_TRUE(eventually([&] { return logged_containing("chat runner connected"); }, kHangGuard));
  control.cut(0);
  EXPECT_EQ(session.outcome(), SessionOutcome::Ended);
  EXPECT_TRUE(logged("INFO", body("chat runner socket closed")));
}

// A stalled network: the service reads nothing while sixty reads of half a megabyte answer, so
// that the outgoing queue fills and later answers wait to be queued; then the connection drops.
// Everything those answers held goes back to the runner's memory ceiling, and no call or queue is
// left on the runtime.
TEST_F(SessionTest, ASessionThatEndsWithAnswersWaitingGivesBackAllTheyHeld) {
  constexpr std::size_t kFileBytes = std::size_t{512} << 10U;
  write_file(workspace() / "half.txt", std::string(kFileBytes, 'h'));
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  SessionDriver session(config(secret("inst-stalled")));
  ASSERT_TRUE(control.wait_for_frames(0, 1, kHangGuard));
  control.stop_reading(0);
  send_stalling_calls(control, 0, 60, "half.txt");
  // Answers beyond the sixteen that the queue takes and the one being written: some wait to be
  // queued.
  ASSERT_TRUE(eventually([&] { return session.memory().held() > 20 * 2 * kFileBytes; }, kHangGuard))
      << session.memory().held();

  control.cut(0);
  EXPECT_EQ(session.outcome(), SessionOutcome::Ended);
  EXPECT_TRUE(eventually([&] { return session.memory().held() == 0; }, kHangGuard))
      << session.memory().held() << " bytes still held after the session ended";
  EXPECT_TRUE(session.threads_end(kHangGuard)) << "a call or the queue outlived the session";
}

TEST_F(SessionTest, EachToolCallIsAnsweredWithItsExactResult) {
  write_file(workspace() / "a.txt", "alpha\n");
  write_file(workspace() / "sub" / "b.txt", "beta");
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  SessionDriver session(config(secret("inst-tools")));
  ASSERT_TRUE(control.wait_for_frames(0, 1, kHangGuard));

  struct Case {
    std::string id_sent;
    std::string tool;
    json args;
    std::optional<std::string> approval_id;
    bool ok;
    std::string output;
  };
  const std::string approval = "9a1b2c3d-0000-4000-8000-00000000abcd";
  const Case cases[] = {
      {"10000000-0000-4000-8000-000000000001",
       "fs.read",
       {{"path", "a.txt"}},
       {},
       true,
       R"({"content":"alpha\n"})"},
      {"10000000000040008000000000000002",
       "fs.list",
       {{"path", "sub"}},
       {},
       true,
       R"({"entries":[{"is_dir":false,"name":"b.txt"}],"truncated":false})"},
      {"{10000000-0000-4000-8000-00000000000A}",
       "fs.glob",
       {{"pattern", "sub/*.txt"}},
       {},
       true,
       R"({"matches":["sub/b.txt"],"truncated":false})"},
      {"urn:uuid:10000000-0000-4000-8000-000000000004",
       "fs.write",
       {{"path", "c.txt"}, {"content", "gamma"}},
       {},
       false,
       R"j({"error":"fs.write requires approval (ask_once) for this workspace"})j"},
      {"10000000-0000-4000-8000-000000000005",
       "fs.write",
       {{"path", "c.txt"}, {"content", "gamma"}},
       approval,
       true,
       R"({"bytes":5,"ok":true})"},
      // The root approved once stays approved for this connection.
      {"10000000-0000-4000-8000-000000000006",
       "fs.write",
       {{"path", "d.txt"}, {"content", "\xC3\xA9"}},
       {},
       true,
       R"({"bytes":2,"ok":true})"},
      {"10000000-0000-4000-8000-000000000007",
       "shell.exec",
       {{"command", "printf hi"}},
       {},
       false,
       R"j({"error":"shell.exec requires approval for every command (ask)"})j"},
      {"10000000-0000-4000-8000-000000000008",
       "shell.exec",
       {{"command", "printf 'out'; printf 'err' >&2; exit 3"}},
       approval,
       true,
       R"({"exit_code":3,"stderr":"err","stdout":"out","timed_out":false})"},
      {"10000000-0000-4000-8000-000000000009",
       "fs.read",
       {{"path", "/etc/passwd"}},
       approval,
       false,
       R"({"error":"absolute paths are not allowed: /etc/passwd"})"},
  };
  std::size_t seen = 1;
  for (const auto& c : cases) {
    control.send(0, RunnerControl::tool_call_frame(c.id_sent, c.tool, c.args, c.approval_id));
    auto answer = control.wait_for_frame_of_type(0, "tool_result", kHangGuard, seen);
    ASSERT_TRUE(answer.has_value()) << c.tool;
    seen = control.frames(0).size();
    std::string id = base::Uuid::parse(c.id_sent)->to_string();
    EXPECT_EQ(*answer, tool_result(id, c.ok, c.output)) << c.tool;
  }
  EXPECT_EQ(read_file(workspace() / "c.txt"), "gamma");
  control.close(0);
  EXPECT_EQ(session.outcome(), SessionOutcome::Ended);
}

TEST_F(SessionTest, ToolCallsRunSideBySideAndAnswerAsTheyFinish) {
  write_file(workspace() / "a.txt", "alpha");
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  SessionDriver session(config(secret("inst-parallel")));
  ASSERT_TRUE(control.wait_for_frames(0, 1, kHangGuard));

  // The slow call waits until the test lets it go (the file "go"), after the quick one's answer.
  const std::string slow = "50000000-0000-4000-8000-000000000001";
  const std::string quick = "50000000-0000-4000-8000-000000000002";
  control.send(0, RunnerControl::tool_call_frame(
                      slow, "shell.exec",
                      json{{"command", "until [ -e go ]; do sleep 0.01; done; printf slow"}},
                      "50000000-0000-4000-8000-0000000000aa"));
  control.send(
      0, RunnerControl::tool_call_frame(quick, "fs.read", json{{"path", "a.txt"}}, std::nullopt));
  ASSERT_TRUE(control.wait_for_frames(0, 2, kHangGuard));
  write_file(workspace() / "go", "");
  ASSERT_TRUE(control.wait_for_frames(0, 3, kHangGuard));
  auto frames = control.frames(0);
  EXPECT_EQ(frames[1], tool_result(quick, true, R"({"content":"alpha"})"));
  EXPECT_EQ(
      frames[2],
      tool_result(slow, true, R"({"exit_code":0,"stderr":"","stdout":"slow","timed_out":false})"));
  control.close(0);
  EXPECT_EQ(session.outcome(), SessionOutcome::Ended);
}

// A call that works long without ever waiting (here: an approver that holds it) runs beside the
// session: frames are still read, other calls answered and heartbeats sent on time.
TEST_F(SessionTest, ACallThatNeverWaitsHoldsUpNothingElse) {
  write_file(workspace() / "a.txt", "alpha");
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  auto settings = config(secret("inst-busy"));
  settings.tuning.heartbeat_period = 200ms;
  auto approver = std::make_shared<GatedApprover>();
  SessionDriver session(settings, approver);
  ReleaseOnExit release{*approver};
  ASSERT_TRUE(control.wait_for_frames(0, 1, kHangGuard));

  const std::string held = "60000000-0000-4000-8000-000000000001";
  const std::string quick = "60000000-0000-4000-8000-000000000002";
  control.send(
      0, RunnerControl::tool_call_frame(held, "shell.exec", json{{"command", "ls"}}, std::nullopt));
  ASSERT_TRUE(approver->wait_for_asked(1, kHangGuard));
  const auto held_since = std::chrono::steady_clock::now();
  control.send(0,
               RunnerControl::tool_call_frame(quick, "fs.list", json{{"path", "."}}, std::nullopt));
  auto answer = control.wait_for_frame_of_type(0, "tool_result", kHangGuard);
  ASSERT_TRUE(answer.has_value()) << "the second call waited for the first";
  EXPECT_EQ(*answer,
            tool_result(quick, true,
                        R"({"entries":[{"is_dir":false,"name":"a.txt"}],"truncated":false})"));

  // Heartbeats go on while the first call is held.
  auto beats_since_held = [&] {
    const auto frames = control.frames(0);
    const auto times = control.frame_times(0);
    std::size_t beats = 0;
    for (std::size_t i = 0; i < std::min(frames.size(), times.size()); ++i) {
      beats += frames[i].find("heartbeat") != std::string::npos && times[i] > held_since;
    }
    return beats;
  };
  EXPECT_TRUE(eventually([&] { return beats_since_held() >= 3; }, kHangGuard));
  const auto frames = control.frames(0);

  approver->release_all();
  auto late = control.wait_for_frame_of_type(0, "tool_result", kHangGuard, frames.size());
  ASSERT_TRUE(late.has_value());
  EXPECT_EQ(*late,
            tool_result(held, false,
                        R"j({"error":"shell.exec requires approval for every command (ask)"})j"));
  control.close(0);
  EXPECT_EQ(session.outcome(), SessionOutcome::Ended);
}

// A flood of calls: sixteen run at once, the rest wait and start in the order they came, and
// every call is answered once.
TEST_F(SessionTest, AtMostSixteenCallsRunAtOnceAndTheRestWaitInOrder) {
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  auto approver = std::make_shared<GatedApprover>();
  SessionDriver session(config(secret("inst-flood")), approver);
  ReleaseOnExit release{*approver};
  ASSERT_TRUE(control.wait_for_frames(0, 1, kHangGuard));

  constexpr std::size_t kCalls = 20;
  auto id_of = [](std::size_t i) {
    char id[40];
    std::snprintf(id, sizeof id, "70000000-0000-4000-8000-%012zu", i);
    return std::string(id);
  };
  auto command_of = [](std::size_t i) { return "echo " + std::to_string(i); };
  for (std::size_t i = 0; i < kCalls; ++i) {
    control.send(0, RunnerControl::tool_call_frame(id_of(i), "shell.exec",
                                                   json{{"command", command_of(i)}}, std::nullopt));
  }
  ASSERT_TRUE(approver->wait_for_asked(16, kHangGuard));
  // Every call has been taken once the queue holds all twenty; none beyond sixteen has started.
  ASSERT_TRUE(eventually(
      [&] { return session.tool_calls().running() + session.tool_calls().waiting() == kCalls; },
      kHangGuard));
  EXPECT_EQ(session.tool_calls().running(), 16u);
  EXPECT_EQ(session.tool_calls().waiting(), 4u);
  EXPECT_EQ(approver->asked().size(), 16u);

  // Each call that ends lets the longest-waiting one start.
  for (std::size_t next = 16; next < kCalls; ++next) {
    approver->release(1);
    ASSERT_TRUE(approver->wait_for_asked(next + 1, kHangGuard));
    EXPECT_EQ(approver->asked()[next], "shell.exec: " + command_of(next));
  }
  approver->release_all();
  ASSERT_TRUE(control.wait_for_frames(0, 1 + kCalls, kHangGuard));
  EXPECT_TRUE(eventually([&] { return session.tool_calls().running() == 0; }, kHangGuard));
  // Everything the session wrote arrived before the end of its connection.
  control.close(0);
  EXPECT_EQ(session.outcome(), SessionOutcome::Ended);
  ASSERT_TRUE(control.wait_for_close(0, kHangGuard));
  std::multiset<std::string> answered;
  for (const auto& frame : control.frames(0)) {
    if (frame.find("tool_result") != std::string::npos) {
      answered.insert(json::parse(frame)["id"].get<std::string>());
    }
  }
  std::multiset<std::string> expected;
  for (std::size_t i = 0; i < kCalls; ++i) {
    expected.insert(id_of(i));
  }
  EXPECT_EQ(answered, expected);
}

// Calls beyond what may wait (in number, or in the size of their arguments) are answered at once
// with a failed result; the calls that were taken still run and are answered once each.
TEST_F(SessionTest, CallsBeyondTheWaitingBoundAreRefusedAtOnce) {
  using trelm_chat_runner::tools::kMaxRunningToolCalls;
  using trelm_chat_runner::tools::kMaxWaitingToolCalls;
  struct Case {
    std::string name;
    std::size_t argument_bytes; // "padding" of each waiting call
    std::size_t waiting;        // calls that wait; those after them are refused
    std::string refusal;
  };
  const Case cases[] = {
      {"count", 0, kMaxWaitingToolCalls, "runner busy: 64 tool calls are already waiting to run"},
      {"bytes", std::size_t{1024} * 1024, 7,
       "runner busy: the tool calls waiting to run would hold more than 8388608 bytes of "
       "arguments"},
  };
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  for (std::size_t connection = 0; connection < std::size(cases); ++connection) {
    const Case& c = cases[connection];
    SCOPED_TRACE(c.name);
    auto approver = std::make_shared<GatedApprover>();
    SessionDriver session(config(secret("inst-bound-" + c.name)), approver);
    ReleaseOnExit release{*approver};
    ASSERT_TRUE(control.wait_for_frames(connection, 1, kHangGuard));

    auto id_of = [](std::size_t i) {
      char id[40];
      std::snprintf(id, sizeof id, "71000000-0000-4000-8000-%012zu", i);
      return std::string(id);
    };
    const std::size_t taken = kMaxRunningToolCalls + c.waiting;
    const std::size_t sent = taken + 3;
    for (std::size_t i = 0; i < sent; ++i) {
      json args{{"command", "true"}};
      if (i >= kMaxRunningToolCalls) {
        args["padding"] = std::string(c.argument_bytes, 'p');
      }
      control.send(connection,
                   RunnerControl::tool_call_frame(id_of(i), "shell.exec", args, std::nullopt));
    }
    // The refusals come while every call taken is still held: once the queue holds them all,
    // every frame has been handled, and nothing but the refusals was answered.
    ASSERT_TRUE(control.wait_for_frames(connection, 1 + sent - taken, kHangGuard));
    ASSERT_TRUE(eventually(
        [&] { return session.tool_calls().running() + session.tool_calls().waiting() == taken; },
        kHangGuard));
    auto frames = control.frames(connection);
    ASSERT_EQ(frames.size(), 1 + sent - taken);
    for (std::size_t i = taken; i < sent; ++i) {
      EXPECT_EQ(frames[1 + i - taken],
                tool_result(id_of(i), false, json{{"error", c.refusal}}.dump()));
    }
    EXPECT_EQ(session.tool_calls().waiting(), c.waiting);

    approver->release_all();
    ASSERT_TRUE(control.wait_for_frames(connection, 1 + sent, kHangGuard));
    std::multiset<std::string> answered;
    for (const auto& frame : control.frames(connection)) {
      if (frame.find("tool_result") != std::string::npos) {
        answered.insert(json::parse(frame)["id"].get<std::string>());
      }
    }
    EXPECT_EQ(answered.size(), sent);
    EXPECT_EQ(std::set<std::string>(answered.begin(), answered.end()).size(), sent);
    control.close(connection);
    EXPECT_EQ(session.outcome(), SessionOutcome::Ended);
  }
}

// A server that takes the connection and never answers the opening handshake: the attempt ends
// at the time limit with a WARN.
TEST_F(SessionTest, AConnectionThatIsNeverAnsweredFailsAtTheTimeLimit) {
  SilentServer silent;
  auto settings = config(secret("inst-silent-server"));
  settings.control_url = silent.control_url();
  settings.tuning.connect_timeout = 300ms;
  const auto started = std::chrono::steady_clock::now();
  SessionDriver session(settings);
  // Without the limit the attempt would wait for ever.
  EXPECT_EQ(session.outcome(), SessionOutcome::Failed);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms); // not before the limit
  EXPECT_TRUE(logged("WARN", body("chat runner connect failed",
                                  "error=no connection within 300 ms (TCP, TLS and WebSocket "
                                  "handshake)")))
      << log.text();
}

TEST_F(SessionTest, AConnectionThatCannotBeOpenedFails) {
  std::string closed_url;
  {
    fake_service::Server closed;
    ASSERT_TRUE(closed.start());
    closed_url = closed.websocket_origin() + fake_service::kRunnerControlPath;
  }
  auto settings = config(secret("inst-refused"));
  settings.control_url = closed_url;
  SessionDriver session(settings);
  EXPECT_EQ(session.outcome(), SessionOutcome::Failed);
  EXPECT_TRUE(logged_containing("WARN " + body("chat runner connect failed", "error=connect to")));
}

TEST_F(SessionTest, AWssUrlIsReachedOverVerifiedTls) {
  test_support::TestAuthority authority;
  auto certificate = authority.issue({"localhost"}, {"127.0.0.1"});
  fake_service::Server tls_server(fake_service::ServerOptions{
      .tls = fake_service::TlsIdentity{certificate.certificate_pem, certificate.private_key_pem}});
  RunnerControl tls_control(tls_server);
  ASSERT_TRUE(tls_server.start());
  tls_control.script_hello(
      answer_with({RunnerControl::hello_ok_frame(kRunnerId)}, HelloReply::Then::Close));

  auto settings = config(secret("inst-tls"));
  settings.control_url = tls_server.websocket_origin() + fake_service::kRunnerControlPath;
  ASSERT_TRUE(settings.control_url.starts_with("wss://"));
  {
    // The system's authorities do not know the test's: the handshake is refused.
    SessionDriver session(settings);
    EXPECT_EQ(session.outcome(), SessionOutcome::Failed);
    EXPECT_TRUE(logged_containing("chat runner connect failed error=TLS handshake"));
  }
  settings.tuning.tls = *base::tls::ClientContext::with_roots(authority.certificate_pem());
  SessionDriver session(settings);
  EXPECT_EQ(session.outcome(), SessionOutcome::Ended);
  ASSERT_TRUE(tls_control.wait_for_frames(0, 1, kHangGuard));
  EXPECT_EQ(tls_control.frames(0)[0], hello_text("inst-tls", std::nullopt));
}

} // namespace
