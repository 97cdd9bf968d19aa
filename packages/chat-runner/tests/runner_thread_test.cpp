#include "long_texts.hpp"
#include "trelm_chat_runner/runner_thread.hpp"
#include "tunnel_test_support.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <thread>

namespace {

using namespace tunnel_test;
using fake_service::HelloReply;
using fake_service::RunnerControl;
using long_texts::filled;
using nlohmann::json;
using trelm_chat_runner::spawn_runner_thread;

// The process id a shell command wrote to `file` with "echo $$ > file" (the leader of its process
// group), once the line is complete.
std::optional<pid_t> written_pid(const fs::path& file) {
  const std::string pid = read_file(file);
  if (pid.empty() || pid.back() != '\n') {
    return std::nullopt;
  }
  return static_cast<pid_t>(std::stoi(pid));
}

// No process of the group is left.
bool group_gone(pid_t group) {
  return ::kill(-group, 0) != 0 && errno == ESRCH;
}

// Stops the runner thread when the test ends, whatever happened.
struct StopOnExit {
  trelm_chat_runner::RunnerHandle handle;
  ~StopOnExit() {
    handle.stop();
    EXPECT_TRUE(handle.wait_for_end(kHangGuard));
  }
};

// The nice values of this process's threads that carry the name.
std::vector<int> nice_of_threads_named(const std::string& name) {
  std::vector<int> nice;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (read_file(task.path() / "comm") != name + "\n") {
      continue;
    }
    // The nineteenth field of stat, the seventeenth after the name's closing parenthesis.
    const std::string stat = read_file(task.path() / "stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 0; i < 17; ++i) {
      fields >> field;
    }
    nice.push_back(std::stoi(field));
  }
  return nice;
}

// Whether a thread of this process carries the name.
bool thread_named(const std::string& name) {
  return !nice_of_threads_named(name).empty();
}

std::chrono::milliseconds scaled_base(std::uint32_t attempt) {
  std::int64_t base = std::min<std::int64_t>(1000LL << (std::max(attempt, 1U) - 1), 60000);
  return std::chrono::milliseconds(base / kBackoffDivisor);
}

using RunnerThreadTest = TunnelTest;

TEST_F(RunnerThreadTest, RegistersThenSaysHelloWithTheStoredToken) {
  const std::string install = secret("inst-e2e-41");
  control.add_install_token(install, kRunnerId);
  auto settings = config(install);
  const std::string url = settings.control_url;
  StopOnExit runner{spawn_runner_thread(std::move(settings))};

  ASSERT_TRUE(control.wait_for_frames(0, 1, kHangGuard));
  EXPECT_EQ(control.frames(0)[0], hello_text(install, std::nullopt));
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(token_path()); }, kHangGuard));
  ASSERT_EQ(control.issued_runner_tokens().size(), 1u);
  const std::string token = control.issued_runner_tokens()[0];
  EXPECT_EQ(read_file(token_path()), token);
  EXPECT_EQ(mode_of(token_path()), 0600u);

  control.close(0);
  ASSERT_TRUE(control.wait_for_frames(1, 1, kHangGuard));
  EXPECT_EQ(control.frames(1)[0], hello_text(std::nullopt, token));
  EXPECT_EQ(backoff->attempts(), std::vector<std::uint32_t>{1});
  EXPECT_GE(control.connection(1).opened_at - *control.connection(0).closed_at,
            scaled_base(1) - 5ms);
  ASSERT_TRUE(eventually([&] { return logged_containing("chat runner connected"); }, kHangGuard));

  EXPECT_TRUE(
      logged("INFO", "trelm_chat_runner::tunnel: chat runner control tunnel starting url=" + url));
  EXPECT_TRUE(logged("INFO", "trelm_chat_runner::tunnel: install token consumed; runner "
                             "registered \u2014 long-lived token persisted runner_id=" +
                                 std::string(kRunnerId)));
}

TEST_F(RunnerThreadTest, ADenialStopsTheRunnerForGood) {
  auto handle = spawn_runner_thread(config(secret("inst-unknown")));
  ASSERT_TRUE(handle.wait_for_end(kHangGuard));
  EXPECT_TRUE(logged("ERROR", "trelm_chat::runner: chat runner exited error=chat runner tunnel "
                              "stopped: fatal credential problem (fix the token / install token "
                              "and restart)"));
  EXPECT_TRUE(logged("ERROR", "trelm_chat_runner::tunnel: control plane denied the runner "
                              "credential \u2014 giving up (fix the token and restart) "
                              "reason=unknown or used credential"));
  EXPECT_TRUE(backoff->attempts().empty());
  EXPECT_EQ(control.connection_count(), 1u); // and the thread that would connect again has ended
}

TEST_F(RunnerThreadTest, FailuresInARowGrowTheDelayAndAnAcceptedSessionResetsIt) {
  // Connections 0-2 end before any answer; 3 is accepted and closed; 4 is accepted and stays.
  control.script_hello([](std::size_t connection, const std::string&) {
    if (connection < 3) {
      return std::optional<HelloReply>(HelloReply{{}, HelloReply::Then::Close, std::nullopt});
    }
    auto then = connection == 3 ? HelloReply::Then::Close : HelloReply::Then::KeepOpen;
    return std::optional<HelloReply>(
        HelloReply{{RunnerControl::hello_ok_frame(kRunnerId)}, then, kRunnerId});
  });
  StopOnExit runner{spawn_runner_thread(config(secret("inst-retry")))};
  ASSERT_TRUE(control.wait_for_frames(4, 1, kHangGuard));

  EXPECT_EQ(backoff->attempts(), (std::vector<std::uint32_t>{1, 2, 3, 1}));
  // Each reconnect waited at least the delay of its attempt (a timer never ends early, so this
  // holds on any machine; how much longer it took is the machine's). The delays themselves, jitter
  // included, are the backoff's own tests'.
  for (std::uint32_t i = 0; i < 4; ++i) {
    auto attempt = backoff->attempts()[i];
    auto gap = control.connection(i + 1).opened_at - *control.connection(i).closed_at;
    EXPECT_GE(gap, scaled_base(attempt) - 5ms) << "before connection " << i + 1;
  }
  auto lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("control tunnel starting") != std::string::npos;
                          }),
            1);
}

TEST_F(RunnerThreadTest, AConnectionDroppedMidCallReconnectsAndTheLateResultIsDropped) {
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  auto settings = config(secret("inst-midcall"));
  settings.tuning.shell_timeout = 120s;
  StopOnExit runner{spawn_runner_thread(std::move(settings))};
  ASSERT_TRUE(control.wait_for_frames(0, 1, kHangGuard));
  // A call that cannot end by itself while the test runs: it is still running when the
  // connection drops, however slow the machine.
  const std::string late = "20000000-0000-4000-8000-000000000001";
  control.send(0, RunnerControl::tool_call_frame(
                      late, "shell.exec", json{{"command", "echo $$ > pid; sleep 120; echo late"}},
                      "20000000-0000-4000-8000-0000000000aa"));
  std::optional<pid_t> group;
  ASSERT_TRUE(eventually([&] { return (group = written_pid(workspace() / "pid")).has_value(); },
                         kHangGuard)); // the call runs
  control.cut(0);

  ASSERT_TRUE(control.wait_for_frames(1, 1, kHangGuard));
  EXPECT_EQ(backoff->attempts(), std::vector<std::uint32_t>{1});
  EXPECT_TRUE(logged("INFO", "trelm_chat_runner::tunnel: chat runner socket closed"));
  // The call ends on the old session's queue, which is closed: nothing reaches the new one. Once
  // its shell is gone, a call made now is the first the new connection answers.
  ASSERT_TRUE(eventually([&] { return group_gone(*group); }, kHangGuard));
  const std::string next = "20000000-0000-4000-8000-000000000002";
  control.send(1,
               RunnerControl::tool_call_frame(next, "fs.list", json{{"path", "."}}, std::nullopt));
  const auto answered = control.wait_for_frame_of_type(1, "tool_result", kHangGuard);
  ASSERT_TRUE(answered.has_value());
  EXPECT_EQ(json::parse(*answered)["id"], next);
  for (const auto& frame : control.frames(1)) {
    EXPECT_EQ(frame.find(late), std::string::npos) << frame;
  }
}

// A network that stalls while an agent runs many calls at once: the service reads nothing while
// sixty reads of half a megabyte answer, then the connection drops and the runner reconnects by
// itself; three times. What the old sessions' answers held is given back: every read of the next
// one answers.
TEST_F(RunnerThreadTest, AfterStalledConnectionsDropTheNextOneHasTheRunnersWholeRoom) {
  constexpr std::size_t kFileBytes = std::size_t{512} << 10U;
  write_file(workspace() / "half.txt", std::string(kFileBytes, 'h'));
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  StopOnExit runner{spawn_runner_thread(config(secret("inst-stalled")))};
  constexpr std::size_t kStalled = 3;
  for (std::size_t connection = 0; connection < kStalled; ++connection) {
    ASSERT_TRUE(control.wait_for_frames(connection, 1, kHangGuard));
    control.stop_reading(connection);
    send_stalling_calls(control, connection, 60, "half.txt");
    // Time for the calls to answer and fill what the connection and the queue take (about a
    // second); a slower machine only leaves fewer answers waiting when the connection drops.
    std::this_thread::sleep_for(3s);
    control.cut(connection);
  }

  ASSERT_TRUE(control.wait_for_frames(kStalled, 1, kHangGuard));
  for (int i = 100; i < 116; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "e0000000-0000-4000-8000-%012d", i);
    control.send(kStalled, RunnerControl::tool_call_frame(id, "fs.read", json{{"path", "half.txt"}},
                                                          std::nullopt));
  }
  std::vector<json> answers;
  ASSERT_TRUE(eventually(
      [&] {
        answers.clear();
        for (const auto& frame : control.frames(kStalled)) {
          if (frame.find(R"("type":"tool_result")") != std::string::npos) {
            answers.push_back(json::parse(frame));
          }
        }
        return answers.size() == 16;
      },
      kHangGuard))
      << answers.size();
  for (const auto& answer : answers) {
    EXPECT_EQ(answer["ok"], true) << answer["output"].dump().substr(0, 200);
  }
}

TEST_F(RunnerThreadTest, ThePolicyOutlivesTheConnectionButWriteApprovalsDoNot) {
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  StopOnExit runner{spawn_runner_thread(config(secret("inst-policy")))};
  ASSERT_TRUE(control.wait_for_frames(0, 1, kHangGuard));
  control.send(0, RunnerControl::policy_frame("allowlist", {"printf"}, "ask_once"));
  auto write = [&](std::size_t connection, const char* id,
                   const std::optional<std::string>& approval) {
    std::size_t from = control.frames(connection).size();
    control.send(connection,
                 RunnerControl::tool_call_frame(
                     id, "fs.write", json{{"path", "w.txt"}, {"content", "x"}}, approval));
    return control.wait_for_frame_of_type(connection, "tool_result", kHangGuard, from);
  };
  auto approved =
      write(0, "30000000-0000-4000-8000-000000000001", "30000000-0000-4000-8000-0000000000aa");
  ASSERT_TRUE(approved.has_value());
  EXPECT_NE(approved->find(R"("ok":true)"), std::string::npos) << *approved;
  auto remembered = write(0, "30000000-0000-4000-8000-000000000002", std::nullopt);
  ASSERT_TRUE(remembered.has_value());
  EXPECT_NE(remembered->find(R"("ok":true)"), std::string::npos) << *remembered;

  control.close(0);
  ASSERT_TRUE(control.wait_for_frames(1, 1, kHangGuard));
  auto forgotten = write(1, "30000000-0000-4000-8000-000000000003", std::nullopt);
  ASSERT_TRUE(forgotten.has_value());
  EXPECT_NE(forgotten->find("fs.write requires approval (ask_once) for this workspace"),
            std::string::npos)
      << *forgotten;

  control.send(1,
               RunnerControl::tool_call_frame("30000000-0000-4000-8000-000000000004", "shell.exec",
                                              json{{"command", "printf kept"}}, std::nullopt));
  auto shell = control.wait_for_frame_of_type(1, "tool_result", kHangGuard, 2);
  ASSERT_TRUE(shell.has_value());
  EXPECT_NE(shell->find(R"("stdout":"kept")"), std::string::npos) << *shell;
}

// A server that never answers the opening handshake: each attempt ends at the time limit with a
// WARN, and the run loop goes on with a growing delay.
TEST_F(RunnerThreadTest, AnUnansweredConnectionIsRetriedAfterTheTimeLimit) {
  SilentServer silent;
  auto settings = config(secret("inst-unanswered"));
  settings.control_url = silent.control_url();
  settings.tuning.connect_timeout = 200ms;
  StopOnExit runner{spawn_runner_thread(std::move(settings))};
  ASSERT_TRUE(eventually([&] { return backoff->attempts().size() >= 2; }, kHangGuard));
  EXPECT_EQ(backoff->attempts()[0], 1u);
  EXPECT_EQ(backoff->attempts()[1], 2u);
  const std::string warning =
      "WARN trelm_chat_runner::tunnel: chat runner connect failed "
      "error=no connection within 200 ms (TCP, TLS and WebSocket handshake)";
  auto lines = log.lines();
  EXPECT_GE(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& line) { return line.ends_with(warning); }),
            2)
      << log.text();
}

// Twelve globs with many "**" over a 40-deep tree run beside the session: every one is answered,
// and the heartbeats keep their period meanwhile.
TEST_F(RunnerThreadTest, HeartbeatsKeepTheirPeriodWhileGlobsRun) {
  fs::path level = workspace();
  for (int depth = 0; depth < 40; ++depth) {
    level /= "a";
    for (int file = 0; file < 10; ++file) {
      write_file(level / ("f" + std::to_string(file) + ".txt"), "x");
    }
  }
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  auto settings = config(secret("inst-globs"));
  constexpr auto kPeriod = 300ms;
  settings.tuning.heartbeat_period = kPeriod;
  StopOnExit runner{spawn_runner_thread(std::move(settings))};
  ASSERT_TRUE(control.wait_for_frames(0, 1, kHangGuard));

  constexpr int kGlobs = 12;
  const auto sent = std::chrono::steady_clock::now();
  for (int i = 0; i < kGlobs; ++i) {
    control.send(0, RunnerControl::tool_call_frame(
                        "80000000-0000-4000-8000-0000000000" + std::to_string(10 + i), "fs.glob",
                        json{{"pattern", "**/a/**/a/**/a/**/zzz"}}, std::nullopt));
  }
  auto answered = [&] {
    auto frames = control.frames(0);
    return std::count_if(frames.begin(), frames.end(), [](const std::string& frame) {
      return frame.find("tool_result") != std::string::npos;
    });
  };
  ASSERT_TRUE(eventually([&] { return answered() == kGlobs; }, kHangGuard))
      << answered() << " answered";
  auto heartbeats = [&] {
    auto frames = control.frames(0);
    return std::count_if(frames.begin(), frames.end(), [](const std::string& frame) {
      return frame.find("heartbeat") != std::string::npos;
    });
  };
  ASSERT_TRUE(eventually([&] { return heartbeats() >= 4; }, kHangGuard));

  const auto frames = control.frames(0);
  const auto times = control.frame_times(0); // may have one more: a beat between the reads
  std::vector<std::chrono::steady_clock::time_point> beats;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].find("tool_result") != std::string::npos) {
      EXPECT_NE(frames[i].find(R"("ok":true,"output":{"matches":[],"truncated":false})"),
                std::string::npos)
          << frames[i];
    } else if (frames[i].find("heartbeat") != std::string::npos) {
      beats.push_back(times[i]);
    }
  }
  ASSERT_GE(beats.size(), 4u);
  EXPECT_LT(beats.front() - sent, kPeriod + 1s);
  // Beat i is due one period after the one before it, counted from the acceptance, which came
  // after the connection opened: never sooner, and never held up by the globs.
  const auto opened = control.connection(0).opened_at;
  for (std::size_t i = 0; i < beats.size(); ++i) {
    EXPECT_GE(beats[i] - opened, static_cast<int>(i + 1) * kPeriod) << "heartbeat " << i;
    if (i > 0) {
      EXPECT_LT(beats[i] - beats[i - 1], kPeriod + 1s) << "heartbeat " << i;
    }
  }
}

// Calls of a session that ended are cancelled and give their slots back at once: the next
// session's first call is answered without waiting for them, the process groups of shell
// commands left running are killed, and calls that were still waiting never run.
TEST_F(RunnerThreadTest, AnEndedSessionsCallsAreCancelledAndFreeTheirSlots) {
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  auto settings = config(secret("inst-cancel"));
  settings.tuning.shell_timeout = 120s;
  StopOnExit runner{spawn_runner_thread(std::move(settings))};
  ASSERT_TRUE(control.wait_for_frames(0, 1, kHangGuard));

  constexpr int kRunning = 16;
  constexpr int kWaiting = 4;
  for (int i = 0; i < kRunning + kWaiting; ++i) {
    const std::string command = i < kRunning ? "echo $$ > pid" + std::to_string(i) + "; sleep 120"
                                             : "touch ran" + std::to_string(i);
    char id[40];
    std::snprintf(id, sizeof id, "a0000000-0000-4000-8000-%012d", i);
    control.send(0, RunnerControl::tool_call_frame(id, "shell.exec", json{{"command", command}},
                                                   "a0000000-0000-4000-8000-0000000000aa"));
  }
  std::vector<pid_t> groups;
  ASSERT_TRUE(eventually(
      [&] {
        groups.clear();
        for (int i = 0; i < kRunning; ++i) {
          const auto pid = written_pid(workspace() / ("pid" + std::to_string(i)));
          if (!pid) {
            return false;
          }
          groups.push_back(*pid);
        }
        return true;
      },
      kHangGuard));

  control.cut(0);
  ASSERT_TRUE(control.wait_for_frames(1, 1, kHangGuard));
  control.send(1, RunnerControl::tool_call_frame("a1000000-0000-4000-8000-000000000001", "fs.list",
                                                 json{{"path", "."}}, std::nullopt));
  EXPECT_TRUE(control.wait_for_frame_of_type(1, "tool_result", kHangGuard).has_value())
      << "the new session's call waited for the old session's";
  EXPECT_TRUE(
      eventually([&] { return std::all_of(groups.begin(), groups.end(), group_gone); }, kHangGuard))
      << "a shell command of the ended session is still running";
  // Calls start in the order they came: had the waiting ones been kept, they would have started
  // before this one, whose shell has ended once it is answered.
  control.send(1, RunnerControl::tool_call_frame("a1000000-0000-4000-8000-000000000002",
                                                 "shell.exec", json{{"command", "touch last"}},
                                                 "a1000000-0000-4000-8000-0000000000aa"));
  ASSERT_TRUE(control.wait_for_frame_of_type(1, "tool_result", kHangGuard, 2).has_value());
  ASSERT_TRUE(fs::exists(workspace() / "last"));
  for (int i = kRunning; i < kRunning + kWaiting; ++i) {
    EXPECT_FALSE(fs::exists(workspace() / ("ran" + std::to_string(i)))) << i;
  }
}

// Sixteen globs of 30 kB of "a/../" at once are answered, and a stop still ends the thread.
TEST_F(RunnerThreadTest, HostileGlobsAreAnsweredAndAStopStillEndsTheThread) {
  write_file(workspace() / "a" / "x.txt", "x");
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  auto handle = spawn_runner_thread(config(secret("inst-hostile-globs")));
  StopOnExit runner{handle};
  ASSERT_TRUE(control.wait_for_frames(0, 1, kHangGuard));
  std::string pattern;
  for (int i = 0; i < 6000; ++i) {
    pattern += "a/../";
  }
  pattern += "**/*.txt";
  constexpr int kGlobs = 16;
  for (int i = 0; i < kGlobs; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "b0000000-0000-4000-8000-%012d", i);
    control.send(
        0, RunnerControl::tool_call_frame(id, "fs.glob", json{{"pattern", pattern}}, std::nullopt));
  }
  ASSERT_TRUE(control.wait_for_frames(0, 1 + kGlobs, kHangGuard));
  for (const auto& frame : control.frames(0)) {
    if (frame.find("tool_result") != std::string::npos) {
      EXPECT_NE(frame.find(R"("output":{"matches":["a/x.txt"],"truncated":false})"),
                std::string::npos)
          << frame.substr(0, 200);
    }
  }
  handle.stop();
  EXPECT_TRUE(handle.wait_for_end(kHangGuard));
}

// Calls built to cost, over a workspace of 2,000 entries: paths of 64 kB that a listing answers
// part by part, paths of 700 kB, a write's path that the gate resolves, 64-kB bracket sets. Every
// call is answered, the heartbeats keep their period meanwhile, and a stop ends the thread at once
// while a second wave is under way.
TEST_F(RunnerThreadTest, HostilePathsAndPatternsHoldUpNeitherHeartbeatsNorAStop) {
  for (int i = 0; i < 2000; ++i) {
    write_file(workspace() / ("f" + std::to_string(i) + ".txt"), "x");
  }
  write_file(workspace() / "caf\xE9.txt", "latin-1");
  fs::create_directory(workspace() / "d");
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  auto settings = config(secret("inst-hostile-paths"));
  constexpr auto kPeriod = 200ms;
  settings.tuning.heartbeat_period = kPeriod;
  auto handle = spawn_runner_thread(std::move(settings));
  StopOnExit runner{handle};
  ASSERT_TRUE(control.wait_for_frames(0, 1, kHangGuard));

  const std::string listed_read = filled("\uFFFD/../", "caf\uFFFD.txt", 65536);
  const std::string long_read = filled("\uFFFD/../", "caf\uFFFD.txt", 700000);
  const std::string write_path = filled("d/../", "new.txt", 65536);
  const std::string bracket_set = "*[" + std::string(65530, '#') + "]";
  struct Wave {
    std::string tool;
    json args;
    std::string output;
  };
  const Wave waves[] = {
      {"fs.write",
       {{"path", write_path}, {"content", "x"}},
       R"j({"error":"fs.write requires approval (ask_once) for this workspace"})j"},
      {"fs.read", {{"path", listed_read}}, R"({"content":"latin-1"})"},
      {"fs.read", {{"path", long_read}}, R"({"error":"path exceeds the 65536-byte limit"})"},
      {"fs.glob", {{"pattern", bracket_set}}, R"({"matches":[],"truncated":false})"},
      {"fs.list", {{"path", filled("\uFFFD/../", ".", 65536)}}, ""}, // 1,000 of 2,002 entries
  };
  std::map<std::string, std::string> expected; // by call id
  auto send_wave = [&](char prefix) {
    for (std::size_t kind = 0; kind < std::size(waves); ++kind) {
      for (int i = 0; i < 8; ++i) {
        char id[40];
        std::snprintf(id, sizeof id, "%c%07zu-0000-4000-8000-%012d", prefix, kind, i);
        expected[id] = waves[kind].output;
        control.send(0, RunnerControl::tool_call_frame(id, waves[kind].tool, waves[kind].args,
                                                       std::nullopt));
      }
    }
  };
  send_wave('c');
  const std::size_t calls = expected.size();
  auto answers = [&] {
    std::vector<json> found;
    for (const auto& frame : control.frames(0)) {
      if (frame.find(R"("type":"tool_result")") != std::string::npos) {
        found.push_back(json::parse(frame));
      }
    }
    return found;
  };
  ASSERT_TRUE(eventually([&] { return answers().size() == calls; }, kHangGuard))
      << answers().size();
  for (const auto& answer : answers()) {
    const std::string& output = expected[answer["id"].get<std::string>()];
    if (output.empty()) {
      EXPECT_EQ(answer["output"]["truncated"], true) << answer.dump().substr(0, 200);
    } else {
      EXPECT_EQ(answer["output"].dump(), output) << answer["id"];
    }
  }

  // Every heartbeat came one period after the one before it, never held up by the calls.
  const auto last_answer = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually(
      [&] {
        const auto times = control.frame_times(0);
        return !times.empty() && times.back() > last_answer + kPeriod;
      },
      kHangGuard));
  const auto frames = control.frames(0);
  const auto times = control.frame_times(0);
  auto previous = control.connection(0).opened_at;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].find("heartbeat") != std::string::npos) {
      EXPECT_LT(times[i] - previous, kPeriod + 1s) << "heartbeat at frame " << i;
      previous = times[i];
    }
  }

  // A second wave, and a stop as soon as it is being answered.
  const std::size_t before = answers().size();
  send_wave('e');
  ASSERT_TRUE(eventually([&] { return answers().size() > before; }, kHangGuard));
  const auto asked = std::chrono::steady_clock::now();
  handle.stop();
  ASSERT_TRUE(handle.wait_for_end(kHangGuard));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers' build walks a frame many times slower: its frames are a quarter of the
// size, which still asks for far more than the ceiling holds, and its heartbeats four times
// further apart.
constexpr std::size_t kLargestFrame = std::size_t{4} << 20U;
constexpr auto kBigFramePeriod = 2000ms;
#else
constexpr std::size_t kLargestFrame = std::size_t{16} << 20U;
constexpr auto kBigFramePeriod = 500ms;
#endif

// A "tool_call" frame of the WebSocket client's largest size, 16 MiB, whose arguments are 5.6
// million empty objects: half a gigabyte once built. `id` is 36 characters long.
std::string largest_call(const std::string& id) {
  std::string frame =
      R"({"type":"tool_call","data":{"id":")" + id + R"(","tool":"fs.glob","args":[{})";
  const std::string end = "]}}";
  const std::size_t objects = (kLargestFrame - frame.size() - end.size()) / 3;
  frame.reserve(kLargestFrame);
  for (std::size_t i = 0; i < objects; ++i) {
    frame += ",{}";
  }
  return frame + end;
}

// The longest the runner took over one of the frames sent back to back from `sent` on: from their
// sending to the first answer, or from one answer to the next. How long a frame takes is the
// machine's, as loaded as it is; the runner's bounds are counted in frames.
std::chrono::steady_clock::duration
slowest_frame(const std::vector<std::string>& frames,
              const std::vector<std::chrono::steady_clock::time_point>& times,
              std::chrono::steady_clock::time_point sent) {
  std::chrono::steady_clock::duration slowest{};
  auto previous = sent;
  for (std::size_t i = 0; i < std::min(frames.size(), times.size()); ++i) {
    if (times[i] > sent && frames[i].find(R"("type":"tool_result")") != std::string::npos) {
      slowest = std::max(slowest, times[i] - previous);
      previous = times[i];
    }
  }
  return slowest;
}

// Frames of the largest size, back to back, are each answered "runner busy" without being built,
// while the heartbeats keep their period and a stop ends the thread at once while such frames
// are still being read. A beat that falls due while a frame is handled waits for that frame and
// at most for the next one, drawn before it: none comes more than two periods after the one
// before, or a period and two frames where the machine takes longer than half a period over a
// frame. The stop waits for the frame under way alone: it takes a second at most, or a frame.
TEST_F(RunnerThreadTest, TheLargestFramesBackToBackHoldUpNeitherHeartbeatsNorAStop) {
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  auto settings = config(secret("inst-largest"));
  constexpr auto kPeriod = kBigFramePeriod;
  settings.tuning.heartbeat_period = kPeriod;
  auto handle = spawn_runner_thread(std::move(settings));
  StopOnExit runner{handle};
  ASSERT_TRUE(control.wait_for_frames(0, 1, kHangGuard));

  const std::string frame = largest_call("b0000000-0000-4000-8000-000000000000");
  auto with_id = [&frame](int i) {
    std::string copy = frame;
    const std::string id = "b0000000-0000-4000-8000-" + std::to_string(100000000000 + i);
    copy.replace(frame.find("b0000000"), id.size(), id);
    return copy;
  };
  constexpr int kFrames = 6;
  const auto sent = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) {
    control.send(0, with_id(i));
  }
  auto answers = [&] {
    std::vector<json> found;
    for (const auto& text : control.frames(0)) {
      if (text.find(R"("type":"tool_result")") != std::string::npos) {
        found.push_back(json::parse(text));
      }
    }
    return found;
  };
  ASSERT_TRUE(eventually([&] { return answers().size() == kFrames; }, kHangGuard))
      << answers().size();
  for (const auto& answer : answers()) {
    EXPECT_EQ(answer["output"]["error"],
              "runner busy: more than 67108864 bytes held by the runner's tool calls");
  }
  const auto frames = control.frames(0);
  const auto times = control.frame_times(0);
  const auto beats_within = kPeriod + std::max<std::chrono::steady_clock::duration>(
                                          kPeriod, 2 * slowest_frame(frames, times, sent));
  auto previous = control.connection(0).opened_at;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].find("heartbeat") != std::string::npos) {
      EXPECT_LT(times[i] - previous, beats_within) << "heartbeat at frame " << i;
      previous = times[i];
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - previous, beats_within);

  for (int i = kFrames; i < 2 * kFrames; ++i) {
    control.send(0, with_id(i));
  }
  ASSERT_TRUE(eventually([&] { return answers().size() > kFrames; }, kHangGuard));
  const auto asked = std::chrono::steady_clock::now();
  handle.stop();
  ASSERT_TRUE(handle.wait_for_end(kHangGuard));
  EXPECT_LT(std::chrono::steady_clock::now() - asked,
            std::max<std::chrono::steady_clock::duration>(
                1s, slowest_frame(control.frames(0), control.frame_times(0), sent)));
}

// The call cannot end by itself while the test runs: the thread ends only because the stop does
// not wait for it.
TEST_F(RunnerThreadTest, StopEndsTheThreadPromptlyEvenDuringACall) {
  control.script_hello(answer_with({RunnerControl::hello_ok_frame(kRunnerId)}));
  auto settings = config(secret("inst-stop"));
  settings.tuning.shell_timeout = 120s;
  auto handle = spawn_runner_thread(std::move(settings));
  ASSERT_TRUE(control.wait_for_frames(0, 1, kHangGuard));
  control.send(0,
               RunnerControl::tool_call_frame("40000000-0000-4000-8000-000000000001", "shell.exec",
                                              json{{"command", "echo $$ > pid; sleep 120"}},
                                              "40000000-0000-4000-8000-0000000000aa"));
  std::optional<pid_t> group;
  ASSERT_TRUE(eventually([&] { return (group = written_pid(workspace() / "pid")).has_value(); },
                         kHangGuard));

  EXPECT_TRUE(thread_named("trelm-chat-runn")) << "the OS name is cut to 15 bytes";
  // The tools' file work yields to the rest of the program, the window first.
  errno = 0;
  const int own = ::getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  EXPECT_EQ(
      nice_of_threads_named("trelm-tools"),
      std::vector<int>(trelm_chat_runner::tools::kMaxRunningToolCalls, std::min(own + 10, 19)));
  const auto runner = nice_of_threads_named("trelm-chat-runn"); // its workers bear its name
  EXPECT_EQ(runner, std::vector<int>(runner.size(), own));

  handle.stop();
  handle.stop(); // a second request changes nothing
  ASSERT_TRUE(handle.wait_for_end(kHangGuard));
  EXPECT_TRUE(control.wait_for_close(0, kHangGuard));
  EXPECT_TRUE(eventually([&] { return group_gone(*group); }, kHangGuard))
      << "the call's shell outlived the thread";
  EXPECT_EQ(control.connection_count(), 1u); // the thread has ended: none can follow
  EXPECT_FALSE(logged_containing("chat runner exited"));
}

TEST_F(RunnerThreadTest, AStopBeforeTheRuntimeRunsStartsNothing) {
  auto handle = spawn_runner_thread(config(secret("inst-early")));
  handle.stop();
  ASSERT_TRUE(handle.wait_for_end(kHangGuard));
  EXPECT_LE(control.connection_count(), 1u); // the thread has ended: none can follow
}

} // namespace
