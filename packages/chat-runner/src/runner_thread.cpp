#include "trelm_chat_runner/runner_thread.hpp"

#include "base/log.hpp"
#include "tool_pool.hpp"
#include "trelm_chat_runner/runner.hpp"
#include "trelm_chat_runner/tools/call_queue.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <stop_token>
#include <thread>
#include <vector>

namespace trelm_chat_runner {

namespace asio = boost::asio;

namespace detail {

// What a handle and its thread share.
struct RunnerThreadState {
  std::mutex mutex;
  std::condition_variable ended_changed;
  asio::io_context* running = nullptr; // set while the runtime runs
  bool stop_requested = false;
  bool ended = false;

  // Registers the running runtime; false when a stop came first.
  bool attach(asio::io_context& context) {
    std::lock_guard lock(mutex);
    if (stop_requested) {
      return false;
    }
    running = &context;
    return true;
  }

  void detach() {
    std::lock_guard lock(mutex);
    running = nullptr;
  }

  void finish() {
    std::lock_guard lock(mutex);
    ended = true;
    ended_changed.notify_all();
  }
};

} // namespace detail

namespace {

unsigned worker_count() {
  return std::max(1U, std::thread::hardware_concurrency());
}

void name_this_thread() {
  // Linux allows 15 bytes and a terminating zero.
  std::string name(kRunnerThreadName.substr(0, 15));
  pthread_setname_np(pthread_self(), name.c_str());
}

asio::awaitable<void> main_task(const RunnerConfig& config, RunnerExecutors executors) {
  auto approver = std::make_shared<tools::NoLocalApprover>();
  auto result = co_await run_runner(config, approver, std::move(executors));
  if (!result) {
    base::log::error(kRunnerHostLogTarget, "chat runner exited", {{"error", result.error()}});
  }
}

// The runtime of one runner thread with its worker threads running, and the way to take it
// down again.
class RunnerRuntime {
public:
  // Throws when the runtime or a worker thread cannot be made.
  RunnerRuntime()
      : io_(static_cast<int>(worker_count() + 1)), blocking_(tools::kMaxRunningToolCalls) {
    try {
      for (unsigned i = 0; i < worker_count(); ++i) {
        workers_.emplace_back([this] { io_.run(); });
      }
    } catch (...) {
      shut_down();
      throw;
    }
  }
  ~RunnerRuntime() { shut_down(); }
  RunnerRuntime(const RunnerRuntime&) = delete;
  RunnerRuntime& operator=(const RunnerRuntime&) = delete;

  asio::io_context& io() { return io_; }

  RunnerExecutors executors() {
    return {io_.get_executor(), blocking_.executor(), stop_.get_token()};
  }

  // Stops everything and waits for the threads: handlers under way finish (a glob walk ends
  // early), queued ones never run. What the runtime still holds goes with it.
  void shut_down() {
    stop_.request_stop();
    io_.stop();
    for (auto& worker : workers_) {
      worker.join();
    }
    workers_.clear();
    blocking_.stop();
  }

private:
  std::stop_source stop_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
  std::vector<std::thread> workers_;
  // Declared last so that it is destroyed first: work abandoned in its queue may still refer to
  // sockets and timers of the io_context.
  ToolPool blocking_;
};

// Runs the runner until its main task completes or a stop is requested.
void run_until_done(RunnerRuntime& runtime, const RunnerConfig& config,
                    detail::RunnerThreadState& state) {
  if (!state.attach(runtime.io())) {
    return;
  }
  // The run loop and its sessions run one handler at a time; tool calls run on the workers and
  // the blocking pool.
  asio::co_spawn(
      asio::make_strand(runtime.io()), main_task(config, runtime.executors()),
      [&runtime](const std::exception_ptr& failure) {
        if (failure) {
          try {
            std::rethrow_exception(failure);
          } catch (const std::exception& error) {
            base::log::error(kRunnerHostLogTarget, "chat runner exited", {{"error", error.what()}});
          }
        }
        runtime.io().stop();
      });
  runtime.io().run();
  state.detach();
}

} // namespace

RunnerHandle::RunnerHandle(std::shared_ptr<detail::RunnerThreadState> state)
    : state_(std::move(state)) {}

void RunnerHandle::stop() const {
  if (!state_) {
    return;
  }
  std::lock_guard lock(state_->mutex);
  state_->stop_requested = true;
  if (state_->running != nullptr) {
    state_->running->stop();
  }
}

bool RunnerHandle::ended() const {
  if (!state_) {
    return true;
  }
  std::lock_guard lock(state_->mutex);
  return state_->ended;
}

bool RunnerHandle::wait_for_end(std::chrono::milliseconds timeout) const {
  if (!state_) {
    return true;
  }
  std::unique_lock lock(state_->mutex);
  return state_->ended_changed.wait_for(lock, timeout, [this] { return state_->ended; });
}

// The thread owns its configuration for its whole life, so it takes it by value.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void runner_thread_main(RunnerConfig config, const RunnerHandle& handle) {
  // An empty handle still gets a state, so the body never needs to check.
  auto shared = handle.state_ ? handle.state_ : std::make_shared<detail::RunnerThreadState>();
  auto& state = *shared;
  std::optional<RunnerRuntime> runtime;
  try {
    runtime.emplace();
  } catch (const std::exception& error) {
    base::log::error(kRunnerHostLogTarget, "chat runner: failed to build the async runtime",
                     {{"error", error.what()}});
    state.finish();
    return;
  }
  run_until_done(*runtime, config, state);
  runtime.reset();
  state.finish();
}

RunnerHandle spawn_runner_thread(RunnerConfig config) {
  RunnerHandle handle(std::make_shared<detail::RunnerThreadState>());
  try {
    std::thread thread([config = std::move(config), handle]() mutable {
      name_this_thread();
      runner_thread_main(std::move(config), handle);
    });
    thread.detach();
  } catch (const std::system_error& error) {
    base::log::error(kRunnerHostLogTarget, "chat runner: failed to spawn thread",
                     {{"error", error.what()}});
    return RunnerHandle();
  }
  return handle;
}

} // namespace trelm_chat_runner
