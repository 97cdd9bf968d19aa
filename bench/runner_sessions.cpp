// Sessions that end while their answers wait, and the policy in force, with the runner's own
// sessions, queue of tool calls, tool context and memory ceiling.
//
// Families:
// - stalled: the run loop against the stand-in's runner control on loopback, in this process.
//   The service stops reading; sixteen commands hold every slot a moment, so that the session
//   takes the sixty "fs.read" of a 512 KiB file after them before any answers; the answers fill
//   the connection and the outgoing queue, later ones wait to be queued, and the connection
//   drops. Five such sessions in a row, then a session with an ordinary burst of sixteen reads.
// - many: fifty sessions through the session's own path without a socket (frames measured and
//   handed to handle_down_msg), eighty reads of a 30 kB file each, whose answers nobody takes:
//   each session ends once sixteen answers are queued and sixteen wait to be; then the burst.
// - policy: the largest policy that fits (an allow-list of 16-letter entries), then sixteen
//   allow-listed "shell.exec" and sixteen "fs.write" at once: the process's peak memory above what
//   it held with the policy in force; then eighty refused "shell.exec" and the runner's stop at
//   once: how long the stop took.
//
// Checks: the ceiling back to 0 after each ended session and every read of the burst answered;
// the calls under the largest policy within 32 MB above the process with the policy in force.

#include "bench_main.hpp"
#include "fake_service/runner_control.hpp"
#include "fake_service/server.hpp"
#include "process_memory.hpp"
#include "trelm_chat_runner/runner_config.hpp"
#include "trelm_chat_runner/tools/call_queue.hpp"
#include "trelm_chat_runner/tools/policy_in_force.hpp"
#include "trelm_chat_runner/tunnel/run_loop.hpp"
#include "trelm_chat_runner/tunnel/session.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <malloc.h>
#include <optional>
#include <string>
#include <test_support/files.hpp>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace tools = trelm_chat_runner::tools;
using fake_service::RunnerControl;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kRunnerId = "0b7f6b0e-7d5e-4c53-9a57-2b1f7c9e4d21";
constexpr std::size_t kMiB = std::size_t{1} << 20U;
// What the calls under the largest policy may take above the process with the policy in force.
constexpr double kMaxAbovePolicyMb = 32;

double mb(double bytes) {
  return bytes / static_cast<double>(kMiB);
}

double seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// Polls `done` every few milliseconds until it holds or `limit` passes.
bool wait_until(const std::function<bool()>& done, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

std::string call_id(int number) {
  char id[40];
  std::snprintf(id, sizeof id, "f0000000-0000-4000-8000-%012d", number);
  return id;
}

// The runner's run loop on a runtime of its own, as a runner thread runs it, with its context in
// reach; the stand-in's runner control beside it.
class Runner {
public:
  explicit Runner(const fs::path& folder) : folder_(folder) {
    server_.start();
    control_.script_hello([](std::size_t, const std::string&) {
      return std::optional<fake_service::HelloReply>(
          fake_service::HelloReply{{RunnerControl::hello_ok_frame(kRunnerId)},
                                   fake_service::HelloReply::Then::KeepOpen,
                                   kRunnerId});
    });
    config_.control_url = server_.websocket_origin() + fake_service::kRunnerControlPath;
    config_.token_path = folder / "config" / "runner-token";
    config_.install_token = "inst-bench";
    config_.workspaces = {folder / "work"};
    config_.platform = "linux";
    config_.tuning.backoff = [](std::uint32_t) { return 10ms; };
    settings_.workspaces = config_.workspaces;
    context_ =
        std::make_shared<tools::ToolContext>(config_.workspaces, blocking_.get_executor(),
                                             config_.token_path.parent_path(), stop_.get_token());
    // The run loop borrows what it is given: the runner keeps them.
    asio::co_spawn(
        asio::make_strand(io_),
        trelm_chat_runner::tunnel::run_tunnel(config_, settings_, context_, approver_, queue_),
        asio::detached);
    for (unsigned i = 0; i < std::max(2U, std::thread::hardware_concurrency()); ++i) {
      workers_.emplace_back([this] { io_.run(); });
    }
  }
  ~Runner() { stop(); }
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Stops the runtime as a runner thread's end does; how long it took.
  double stop() {
    const auto asked = Clock::now();
    stop_.request_stop();
    io_.stop();
    for (auto& worker : workers_) {
      worker.join();
    }
    workers_.clear();
    blocking_.stop();
    blocking_.join();
    return seconds(Clock::now() - asked);
  }

  RunnerControl& control() { return control_; }
  const tools::MemoryCeiling& ceiling() const { return *context_->memory; }

  // The number of the connection the runner opens next, once it has said hello on it.
  std::optional<std::size_t> accepted(std::size_t connection) {
    return control_.wait_for_frames(connection, 1, 30s) ? std::optional(connection) : std::nullopt;
  }

  // The tool results a connection received.
  std::vector<json> answers(std::size_t connection) const {
    std::vector<json> found;
    for (const auto& frame : control_.frames(connection)) {
      if (frame.find(R"("type":"tool_result")") != std::string::npos) {
        found.push_back(json::parse(frame));
      }
    }
    return found;
  }

  // Waits for `count` answers on the connection; how many of them are ok.
  std::optional<int> answered(std::size_t connection, std::size_t count) {
    if (!wait_until([&] { return answers(connection).size() >= count; }, 60s)) {
      return std::nullopt;
    }
    int ok = 0;
    for (const auto& answer : answers(connection)) {
      ok += answer["ok"] == true ? 1 : 0;
    }
    return ok;
  }

  void send_calls(std::size_t connection, int first, int count, const std::string& tool,
                  const json& args, bool approved = false) {
    for (int i = first; i < first + count; ++i) {
      control_.send(connection,
                    RunnerControl::tool_call_frame(
                        call_id(i), tool, args,
                        approved ? std::optional<std::string>(call_id(900000 + i)) : std::nullopt));
    }
  }

private:
  fs::path folder_;
  fake_service::Server server_;
  RunnerControl control_{server_};
  trelm_chat_runner::RunnerConfig config_;
  tools::ToolSettings settings_;
  std::stop_source stop_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
  asio::thread_pool blocking_{tools::kMaxRunningToolCalls};
  std::shared_ptr<tools::ToolContext> context_;
  std::shared_ptr<tools::Approver> approver_ = std::make_shared<tools::NoLocalApprover>();
  std::shared_ptr<tools::ToolCallQueue> queue_ =
      std::make_shared<tools::ToolCallQueue>(io_.get_executor());
  std::vector<std::thread> workers_;
};

// What the stalled sessions left behind.
struct Stalled {
  int sessions = 0;
  double most_held_mb = 0;      // the most held while the service read nothing
  double longest_give_back = 0; // seconds from the drop until the ceiling held 0
  bool all_given_back = true;
  int burst_ok = 0;
  bool complete = false;
};

// `sessions` sessions that each end with `calls` reads of `file` answered and unread, then a
// session with sixteen ordinary reads of it.
Stalled stalled_sessions(const fs::path& folder, int sessions, int calls, const std::string& file) {
  Runner runner(folder);
  Stalled seen;
  std::size_t connection = 0;
  for (; connection < static_cast<std::size_t>(sessions); ++connection) {
    if (!runner.accepted(connection)) {
      return seen;
    }
    runner.control().stop_reading(connection);
    // Commands that hold every slot a moment, so that the session takes every read before the
    // first answers come and stop its writes.
    runner.send_calls(connection, 0, static_cast<int>(tools::kMaxRunningToolCalls), "shell.exec",
                      json{{"command", "sleep 0.3"}}, true);
    runner.send_calls(connection, 100, calls - static_cast<int>(tools::kMaxRunningToolCalls),
                      "fs.read", json{{"path", file}});
    // Time for the commands to end and the reads to answer until the connection takes no more.
    std::this_thread::sleep_for(1s);
    seen.most_held_mb =
        std::max(seen.most_held_mb, mb(static_cast<double>(runner.ceiling().held())));
    const auto dropped = Clock::now();
    runner.control().cut(connection);
    const bool given_back = wait_until([&] { return runner.ceiling().held() == 0; }, 10s);
    seen.all_given_back = seen.all_given_back && given_back;
    seen.longest_give_back = std::max(seen.longest_give_back, seconds(Clock::now() - dropped));
    ++seen.sessions;
  }
  if (!runner.accepted(connection)) {
    return seen;
  }
  runner.send_calls(connection, 1000, 16, "fs.read", json{{"path", file}});
  const auto ok = runner.answered(connection, 16);
  seen.burst_ok = ok.value_or(0);
  seen.complete = ok.has_value();
  return seen;
}

// Sessions through the session's own path without a socket, as a session receives its frames:
// measured, handed to handle_down_msg, run by the runner's queue, their answers put on the
// session's outgoing queue, which nobody reads; then the session ends.
class SessionPath {
public:
  explicit SessionPath(const fs::path& root) : root_(root) {
    for (unsigned i = 0; i < std::max(2U, std::thread::hardware_concurrency()); ++i) {
      workers_.emplace_back([this] { io_.run(); });
    }
  }
  ~SessionPath() {
    work_.reset();
    io_.stop();
    for (auto& worker : workers_) {
      worker.join();
    }
    blocking_.join();
  }
  SessionPath(const SessionPath&) = delete;
  SessionPath& operator=(const SessionPath&) = delete;

  const tools::MemoryCeiling& ceiling() const { return *context_->memory; }

  // A session: its queue and calls, with `calls` reads of `file` handed to it.
  struct Session {
    std::shared_ptr<tools::OutgoingChannel> outgoing;
    std::unique_ptr<tools::SessionCalls> calls;
  };
  Session start(int calls, const std::string& file) {
    Session session{std::make_shared<tools::OutgoingChannel>(io_, tools::kOutgoingQueueCapacity),
                    std::make_unique<tools::SessionCalls>(queue_, std::stop_token{})};
    for (int i = 0; i < calls; ++i) {
      std::string frame =
          RunnerControl::tool_call_frame(call_id(i), "fs.read", json{{"path", file}}, std::nullopt);
      auto measured = trelm_chat_runner::tunnel::measure_down_msg(frame);
      if (measured) {
        trelm_chat_runner::tunnel::handle_down_msg(call_context_, std::move(*measured),
                                                   std::move(frame), session.outgoing,
                                                   *session.calls);
      }
    }
    return session;
  }

  // The next answer of a session, taken as its loop takes one; none after 30 s.
  std::optional<tools::OutgoingMessage> take(Session& session) {
    auto taken = asio::co_spawn(io_, take(session.outgoing), asio::use_future);
    if (taken.wait_for(30s) != std::future_status::ready) {
      return std::nullopt;
    }
    return taken.get();
  }

  // Takes `count` answers; how many are ok.
  int take_ok(Session& session, int count) {
    int ok = 0;
    for (int i = 0; i < count; ++i) {
      auto answer = take(session);
      if (!answer) {
        break;
      }
      ok += std::get<trelm_chat_runner::tunnel::RunnerUpMsg::ToolResult>(answer->message.value).ok
                ? 1
                : 0;
    }
    return ok;
  }

private:
  static asio::awaitable<tools::OutgoingMessage>
  take(std::shared_ptr<tools::OutgoingChannel> outgoing) {
    co_return co_await outgoing->async_receive(asio::use_awaitable);
  }

  fs::path root_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
  asio::thread_pool blocking_{tools::kMaxRunningToolCalls};
  std::shared_ptr<tools::ToolContext> context_ =
      std::make_shared<tools::ToolContext>(std::vector<fs::path>{root_}, blocking_.get_executor());
  std::shared_ptr<tools::ToolCallQueue> queue_ =
      std::make_shared<tools::ToolCallQueue>(io_.get_executor());
  tools::ToolCallContext call_context_ = tools::session_call_context(
      tools::ToolSettings{{root_}}, context_, std::make_shared<tools::NoLocalApprover>(), false);
  std::vector<std::thread> workers_;
};

// `sessions` sessions of `calls` reads of `file` whose answers nobody takes, each ended once its
// answers wait (sixteen queued, sixteen waiting to be queued, the rest waiting to run), then a
// session whose sixteen reads are taken.
Stalled unread_sessions(const fs::path& root, int sessions, int calls, const std::string& file) {
  SessionPath path(root);
  Stalled seen;
  // What one answer holds, from a session whose one answer is taken.
  auto first = path.start(1, file);
  std::size_t answer = 0;
  if (const auto taken = path.take(first)) {
    answer = taken->held.bytes();
  }
  tools::end_session(*first.calls, *first.outgoing);
  if (answer == 0) {
    return seen;
  }
  const auto waiting_answers = 2 * tools::kOutgoingQueueCapacity;
  for (int i = 0; i < sessions; ++i) {
    auto session = path.start(calls, file);
    wait_until([&] { return path.ceiling().held() >= waiting_answers * answer; }, 20s);
    seen.most_held_mb = std::max(seen.most_held_mb, mb(static_cast<double>(path.ceiling().held())));
    const auto ended = Clock::now();
    tools::end_session(*session.calls, *session.outgoing);
    session = {};
    const bool given_back = wait_until([&] { return path.ceiling().held() == 0; }, 10s);
    seen.all_given_back = seen.all_given_back && given_back;
    seen.longest_give_back = std::max(seen.longest_give_back, seconds(Clock::now() - ended));
    ++seen.sessions;
  }
  auto burst = path.start(16, file);
  seen.burst_ok = path.take_ok(burst, 16);
  seen.complete = true;
  return seen;
}

bool stalled_ok(const char* shape, const Stalled& seen, int sessions) {
  const bool ok =
      seen.complete && seen.sessions == sessions && seen.all_given_back && seen.burst_ok == 16;
  std::printf("%s: %d sessions, at most %.1f MiB held while stalled, back to 0 %s (the longest "
              "after %.2f s); then %d of 16 reads answered\n  %s\n",
              shape, seen.sessions, seen.most_held_mb,
              seen.all_given_back ? "after each" : "NOT after each", seen.longest_give_back,
              seen.burst_ok, ok ? "ok" : "FAILED");
  return ok;
}

// An allow-list of `count` 16-letter entries, and "true".
std::vector<std::string> allowlist(std::size_t count) {
  std::vector<std::string> entries;
  entries.reserve(count + 1);
  for (std::size_t i = 0; i < count; ++i) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "cmd%013zu", i);
    entries.emplace_back(entry);
  }
  entries.emplace_back("true");
  return entries;
}

std::size_t policy_cost(const std::string& frame) {
  auto measured = trelm_chat_runner::tunnel::measure_down_msg(frame);
  return measured ? trelm_chat_runner::tunnel::built_bytes(*measured) : SIZE_MAX;
}

// The largest policy of such entries whose cost fits what a policy may hold.
std::string largest_policy_frame() {
  std::size_t fits = 0;
  std::size_t too_many = 1'000'000; // 64 MB and more: well past the bound
  while (too_many - fits > 1000) {
    const std::size_t middle = (fits + too_many) / 2;
    const std::string frame = RunnerControl::policy_frame("allowlist", allowlist(middle), "auto");
    if (policy_cost(frame) <= tools::kPolicyMemoryBound) {
      fits = middle;
    } else {
      too_many = middle;
    }
  }
  return RunnerControl::policy_frame("allowlist", allowlist(fits), "auto");
}

struct UnderPolicy {
  double policy_mb = 0; // its cost, as counted
  double with_policy_mb = 0;
  double peak_above_mb = 0; // the calls' peak above the process with the policy in force
  int answered_ok = 0;
  int refused = 0;
  double stop_seconds = 0;
  bool complete = false;
};

UnderPolicy largest_policy(const fs::path& folder) {
  UnderPolicy seen;
  std::string frame = largest_policy_frame();
  seen.policy_mb = mb(static_cast<double>(policy_cost(frame)));
  Runner runner(folder);
  if (!runner.accepted(0)) {
    return seen;
  }
  runner.control().send(0, std::move(frame));
  runner.send_calls(0, 0, 1, "shell.exec", json{{"command", "true"}});
  if (runner.answered(0, 1) != 1) {
    return seen; // the policy was not applied
  }
  ::malloc_trim(0);
  const long start = bench_support::status_kb("VmRSS");
  seen.with_policy_mb = static_cast<double>(start) / 1024.0;
  bench_support::restart_peak();
  runner.send_calls(0, 1, 16, "shell.exec", json{{"command", "true"}});
  runner.send_calls(0, 17, 16, "fs.write", json{{"path", "w.txt"}, {"content", "x"}}, true);
  const auto ok = runner.answered(0, 33);
  seen.peak_above_mb = static_cast<double>(bench_support::status_kb("VmHWM") - start) / 1024.0;
  seen.answered_ok = ok.value_or(0) - 1;

  runner.send_calls(0, 100, 80, "shell.exec", json{{"command", "cat x"}});
  wait_until([&] { return runner.answers(0).size() > 33; }, 30s);
  seen.stop_seconds = runner.stop();
  seen.refused = static_cast<int>(runner.answers(0).size()) - 33;
  seen.complete = ok.has_value();
  return seen;
}

bool policy_ok(const UnderPolicy& seen) {
  const bool ok = seen.complete && seen.answered_ok == 32 && seen.peak_above_mb < kMaxAbovePolicyMb;
  std::printf("largest policy (counted %.1f MiB; the process %.1f MB with it in force): 16 "
              "shell.exec and 16 fs.write at once, %d answered, peak %.1f MB above (limit %.0f "
              "MB); 80 refused shell.exec, %d answered before the runner's stop, which took "
              "%.3f s\n  %s\n",
              seen.policy_mb, seen.with_policy_mb, seen.answered_ok, seen.peak_above_mb,
              kMaxAbovePolicyMb, seen.refused, seen.stop_seconds, ok ? "ok" : "FAILED");
  return ok;
}

int check() {
  test_support::TempFolder folder("trelm-bench-sessions");
  fs::create_directories(folder.path() / "work");
  std::ofstream(folder.path() / "work" / "half.txt") << std::string(512 * 1024, 'h');
  std::ofstream(folder.path() / "work" / "small.txt") << std::string(30'000, 's');
  const bool stalled = stalled_ok("stalled: 60 reads of 512 KiB unread, then the drop",
                                  stalled_sessions(folder.path(), 5, 76, "half.txt"), 5);
  const bool many =
      stalled_ok("many: 80 reads of 30 kB through the session's path, answers unread, then its end",
                 unread_sessions(folder.path() / "work", 50, 80, "small.txt"), 50);
  const bool policy = policy_ok(largest_policy(folder.path()));
  return stalled && many && policy ? 0 : 1;
}

// A shell check under the largest policy: what every refused or allowed "shell.exec" pays.
void allowlist_check(benchmark::State& state) {
  const auto entries = allowlist(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(tools::allowlist_allows(entries, "cat x"));
  }
}
BENCHMARK(allowlist_check)->Arg(1000)->Arg(200'000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  return bench_support::main_with_check(argc, argv, check);
}
