#pragma once
// The runner thread "trelm-chat-runner": its own multi-threaded runtime (an io_context run by the
// thread itself and by worker threads, plus a pool for blocking file work with one thread for
// each tool call that may run at once), on which the run loop runs until a fatal credential
// problem, or until it is told to stop.

#include "trelm_chat_runner/runner_config.hpp"

#include <chrono>
#include <memory>
#include <string_view>

namespace trelm_chat_runner {

inline constexpr std::string_view kRunnerThreadName = "trelm-chat-runner";
inline constexpr std::string_view kRunnerHostLogTarget = "trelm_chat::runner";

namespace detail {
struct RunnerThreadState;
} // namespace detail

// Control of one runner thread. Copies share the thread; any thread may use them. The thread
// itself is detached: dropping every handle stops nothing.
class RunnerHandle {
public:
  RunnerHandle() = default;
  explicit RunnerHandle(std::shared_ptr<detail::RunnerThreadState> state);

  // False for the empty handle of a thread that could not be started.
  bool valid() const { return state_ != nullptr; }

  // Asks the thread to stop and returns at once: the runtime stops, the tunnel's connection is
  // dropped without a Close frame, tool calls still running are abandoned at their next wait
  // (blocking file work under way finishes first; a path's resolution and a glob walk end early),
  // then the thread ends.
  // Idempotent.
  void stop() const;

  // Whether the thread has ended (after a fatal outcome, a failed start of its runtime, or a stop).
  bool ended() const;
  // Waits at most `timeout` for the thread to end; true when it has.
  bool wait_for_end(std::chrono::milliseconds timeout) const;

private:
  friend void runner_thread_main(RunnerConfig config, const RunnerHandle& handle);
  std::shared_ptr<detail::RunnerThreadState> state_;
};

// The thread's whole body: builds the runtime (ERROR "chat runner: failed to build the async
// runtime" when it cannot), runs the runner with a NoLocalApprover until it returns (ERROR "chat
// runner exited" with the fatal error) or the handle stops it, then shuts the runtime down.
void runner_thread_main(RunnerConfig config, const RunnerHandle& handle);

// Starts a detached thread named "trelm-chat-runner" (the OS name is cut to the 15 bytes Linux
// allows) running runner_thread_main. When the thread cannot be started it logs ERROR "chat
// runner: failed to spawn thread" and returns an empty handle.
RunnerHandle spawn_runner_thread(RunnerConfig config);

} // namespace trelm_chat_runner
