#pragma once
// The stand-in's runner control on loopback, a private folder for the runner's files, a captured
// log, and a way to run one session or a whole runner thread against them.

#include "base/log.hpp"
#include "fake_service/runner_control.hpp"
#include "trelm_chat_runner/runner_config.hpp"
#include "trelm_chat_runner/tools/call_queue.hpp"
#include "trelm_chat_runner/tunnel/session.hpp"

#include <arpa/inet.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <test_support/files.hpp>
#include <test_support/waits.hpp>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tunnel_test {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using trelm_chat_runner::RunnerConfig;
using trelm_chat_runner::tunnel::SessionOutcome;

inline constexpr const char* kRunnerId = "0b7f6b0e-7d5e-4c53-9a57-2b1f7c9e4d21";

// How long a test waits for what it means (a frame, an answer, a close, a thread's end) before it
// calls the wait hung; never how long that should take, which on a loaded machine under the
// sanitizers is many times what it is on a quiet one. Shorter than the two minutes of the shell
// commands that tests expect a stop or a session's end to cut short.
inline constexpr std::chrono::seconds kHangGuard{60};

using test_support::eventually;
using test_support::mode_of;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

// The attempt counts the run loop asked delays for.
class BackoffRecorder {
public:
  void add(std::uint32_t attempt) {
    std::lock_guard lock(mutex_);
    attempts_.push_back(attempt);
  }
  std::vector<std::uint32_t> attempts() const {
    std::lock_guard lock(mutex_);
    return attempts_;
  }

private:
  mutable std::mutex mutex_;
  std::vector<std::uint32_t> attempts_;
};

// The hello text a runner sends with this credential.
inline std::string hello_text(const std::optional<std::string>& install_token,
                              const std::optional<std::string>& runner_token) {
  auto text_or_null = [](const std::optional<std::string>& value) {
    return value ? "\"" + *value + "\"" : std::string("null");
  };
  return R"({"type":"hello","protocol":1,"install_token":)" + text_or_null(install_token) +
         R"(,"runner_token":)" + text_or_null(runner_token) +
         R"(,"version":"0.1.0","platform":"linux"})";
}

// Answers every hello with these frames, then ends as told.
inline fake_service::HelloScript
answer_with(const std::vector<std::string>& frames,
            fake_service::HelloReply::Then then = fake_service::HelloReply::Then::KeepOpen) {
  return [frames, then](std::size_t, const std::string&) {
    return std::optional<fake_service::HelloReply>(
        fake_service::HelloReply{frames, then, kRunnerId});
  };
}

// Run-loop delays in tests: the real formula, twenty times shorter.
inline constexpr int kBackoffDivisor = 20;

class TunnelTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }

  void TearDown() override {
    // No credential of any kind may reach the log.
    std::string text = log.text();
    for (const auto& secret : secrets_) {
      EXPECT_THAT(text, testing::Not(testing::HasSubstr(secret))) << "a credential was logged";
    }
    for (const auto& token : control.issued_runner_tokens()) {
      EXPECT_THAT(text, testing::Not(testing::HasSubstr(token))) << "a runner token was logged";
    }
  }

  // Remembers a credential that must never be logged.
  std::string secret(std::string value) {
    secrets_.push_back(value);
    return value;
  }

  fs::path token_path() const { return folder.path() / "config" / "trelm-chat" / "runner-token"; }
  fs::path workspace() const { return folder.path() / "work"; }

  RunnerConfig config(std::optional<std::string> install_token) {
    RunnerConfig config;
    config.control_url = server.websocket_origin() + fake_service::kRunnerControlPath;
    config.token_path = token_path();
    config.install_token = std::move(install_token);
    fs::create_directories(workspace());
    config.workspaces = {workspace()};
    config.platform = "linux";
    config.tuning.first_frame_timeout = 2s;
    config.tuning.heartbeat_period = 30s;
    config.tuning.shell_timeout = 10s;
    config.tuning.shell_output_grace = 1s;
    config.tuning.backoff = [recorder = backoff](std::uint32_t attempt) {
      recorder->add(attempt);
      return trelm_chat_runner::tunnel::backoff_delay(attempt) / kBackoffDivisor;
    };
    return config;
  }

  // The captured line ends with this level and body ("target: message key=value").
  bool logged(std::string_view level, std::string_view body) const {
    for (const auto& line : log.lines()) {
      if (line.ends_with(std::string(level) + " " + std::string(body))) {
        return true;
      }
    }
    return false;
  }
  bool logged_containing(std::string_view part) const {
    return log.text().find(part) != std::string::npos;
  }

  // First, so it outlives every thread that logs. Its throttle's window outlasts any test, so
  // that what the throttle lets through (ten lines of an event) does not depend on how long the
  // machine takes over the test.
  base::log::Capture log{std::chrono::hours(1)};
  std::shared_ptr<BackoffRecorder> backoff = std::make_shared<BackoffRecorder>();
  TempFolder folder;
  fake_service::Server server;
  fake_service::RunnerControl control{server};

private:
  std::vector<std::string> secrets_;
};

// A server that takes TCP connections (the kernel does, into its listen queue) and never says a
// word: no TLS, no WebSocket answer.
class SilentServer {
public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::string control_url() const {
    return "ws://127.0.0.1:" + std::to_string(port_) + fake_service::kRunnerControlPath;
  }

private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Holds every question until the test lets it through (in the order the questions came), then
// answers no. Remembers the summaries in the order they were asked.
class GatedApprover final : public trelm_chat_runner::tools::Approver {
public:
  bool approve(std::string_view, std::string_view summary) override {
    std::unique_lock lock(mutex_);
    const std::size_t turn = asked_.size();
    asked_.emplace_back(summary);
    changed_.notify_all();
    changed_.wait(lock, [&] { return turn < released_; });
    return false;
  }

  void release(std::size_t count) {
    std::lock_guard lock(mutex_);
    released_ += count;
    changed_.notify_all();
  }
  void release_all() { release(std::numeric_limits<std::size_t>::max() / 2); }

  bool wait_for_asked(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return asked_.size() >= count; });
  }
  std::vector<std::string> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> asked_;
  std::size_t released_ = 0;
};

// Lets every held question through when the test ends, so that no thread stays blocked.
struct ReleaseOnExit {
  GatedApprover& approver;
  ~ReleaseOnExit() { approver.release_all(); }
};

// Sixteen commands that hold every slot a moment, so that the session reads every frame after
// them before any answer comes, then `reads` reads of `file`, which answer at once.
inline void send_stalling_calls(fake_service::RunnerControl& control, std::size_t connection,
                                int reads, const std::string& file) {
  for (int i = 0; i < static_cast<int>(trelm_chat_runner::tools::kMaxRunningToolCalls); ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "c1000000-0000-4000-8000-%012d", i);
    control.send(connection, fake_service::RunnerControl::tool_call_frame(
                                 id, "shell.exec", nlohmann::json{{"command", "sleep 0.5"}},
                                 "c1000000-0000-4000-8000-0000000000aa"));
  }
  for (int i = 0; i < reads; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "c0000000-0000-4000-8000-%012d", i);
    control.send(connection, fake_service::RunnerControl::tool_call_frame(
                                 id, "fs.read", nlohmann::json{{"path", file}}, std::nullopt));
  }
}

// Runs one session the way a runner thread does: on a strand of a runtime whose threads also run
// the tool calls, with a blocking pool of its own.
class SessionDriver {
public:
  explicit SessionDriver(RunnerConfig config,
                         std::shared_ptr<trelm_chat_runner::tools::Approver> approver =
                             std::make_shared<trelm_chat_runner::tools::NoLocalApprover>())
      : config_(std::move(config)), approver_(std::move(approver)) {
    settings_.workspaces = config_.workspaces;
    settings_.shell_timeout = config_.tuning.shell_timeout;
    settings_.shell_output_grace = config_.tuning.shell_output_grace;
    context_ = std::make_shared<trelm_chat_runner::tools::ToolContext>(
        config_.workspaces, blocking_.get_executor(), config_.token_path.parent_path());
    tool_calls_ = std::make_shared<trelm_chat_runner::tools::ToolCallQueue>(io_.get_executor());
    outcome_ = promise_.get_future();
    asio::co_spawn(
        asio::make_strand(io_),
        trelm_chat_runner::tunnel::run_session(config_, settings_, context_, approver_,
                                               tool_calls_),
        [this](const std::exception_ptr&, SessionOutcome outcome) { promise_.set_value(outcome); });
    // The threads end once the session and every tool call it started have ended. More of them
    // than calls may run at once, since a test's approver may hold each call's thread.
    for (std::size_t i = 0; i < trelm_chat_runner::tools::kMaxRunningToolCalls + 4; ++i) {
      threads_.emplace_back([this] {
        io_.run();
        std::lock_guard lock(threads_mutex_);
        ++threads_ended_;
        threads_changed_.notify_all();
      });
    }
  }
  ~SessionDriver() {
    // The threads run until the session and its calls have ended. A session still running here
    // (its test failed before it closed the connection) never would: the runtime is stopped at
    // once. Work left on the runtime after the session ended (a call waiting for good) would keep
    // the threads for ever too: it fails the test, which then stops the runtime.
    if (!ended()) {
      ADD_FAILURE() << "the test ended while its session was still running";
      io_.stop();
    } else if (!threads_end(kHangGuard)) {
      ADD_FAILURE() << "work of the session was left on the runtime after it ended";
      io_.stop();
    }
    for (auto& thread : threads_) {
      thread.join();
    }
  }

  // Whether the runtime's threads ran out of work within `timeout`: the session and every call
  // it started ended.
  bool threads_end(std::chrono::milliseconds timeout) {
    std::unique_lock lock(threads_mutex_);
    return threads_changed_.wait_for(lock, timeout,
                                     [this] { return threads_ended_ == threads_.size(); });
  }
  SessionDriver(const SessionDriver&) = delete;
  SessionDriver& operator=(const SessionDriver&) = delete;

  // The outcome, or none when the session has not ended within `timeout`.
  std::optional<SessionOutcome> outcome(std::chrono::milliseconds timeout = kHangGuard) {
    if (outcome_.wait_for(timeout) != std::future_status::ready) {
      return std::nullopt;
    }
    return outcome_.get();
  }
  // Whether the session has ended (its outcome may have been taken already).
  bool ended() const {
    return !outcome_.valid() || outcome_.wait_for(0s) == std::future_status::ready;
  }

  trelm_chat_runner::tunnel::RunnerPolicy policy() {
    auto guard = context_->policy.lock();
    return guard ? ***guard : trelm_chat_runner::tunnel::RunnerPolicy{};
  }

  const trelm_chat_runner::tools::ToolCallQueue& tool_calls() const { return *tool_calls_; }
  const trelm_chat_runner::tools::MemoryCeiling& memory() const { return *context_->memory; }

private:
  RunnerConfig config_;
  trelm_chat_runner::tools::ToolSettings settings_;
  std::shared_ptr<trelm_chat_runner::tools::Approver> approver_;
  std::promise<SessionOutcome> promise_;
  std::future<SessionOutcome> outcome_;
  // Destroyed in reverse: the runtime's threads first, then the pool, then the session's context.
  asio::io_context io_;
  asio::thread_pool blocking_{2};
  std::shared_ptr<trelm_chat_runner::tools::ToolContext> context_;
  std::shared_ptr<trelm_chat_runner::tools::ToolCallQueue> tool_calls_;
  std::mutex threads_mutex_;
  std::condition_variable threads_changed_;
  std::size_t threads_ended_ = 0; // guarded by threads_mutex_
  std::vector<std::thread> threads_;
};

} // namespace tunnel_test
