#pragma once
// Starts the tool-call tasks of a runner thread: at most a fixed number run at once, later calls
// wait in the order in which they arrived. A call is never run on the thread that submits it, so
// a tool that works long without waiting (a glob over a large tree) never holds up the session
// that received it. One queue per runner thread, shared by all its sessions: calls of an ended
// session still count until they finish. Any thread may submit.

#include "trelm_chat_runner/tools/gate.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace trelm_chat_runner::tools {

// Enough for a service that runs several tools side by side; few enough that a flood of shell
// calls cannot use up the process's descriptors.
inline constexpr std::size_t kMaxRunningToolCalls = 16;

class ToolCallQueue : public std::enable_shared_from_this<ToolCallQueue> {
public:
  // Make it with std::make_shared: running calls keep the queue alive.
  explicit ToolCallQueue(boost::asio::any_io_executor executor,
                         std::size_t limit = kMaxRunningToolCalls);
  ToolCallQueue(const ToolCallQueue&) = delete;
  ToolCallQueue& operator=(const ToolCallQueue&) = delete;

  // Starts `run_tool_call` for the call on the executor, at once or when an earlier call ends.
  // Never waits.
  void submit(ToolCallContext context, tunnel::RunnerDownMsg::ToolCall call);

  std::size_t running() const;
  std::size_t waiting() const;

private:
  struct Call {
    ToolCallContext context;
    tunnel::RunnerDownMsg::ToolCall call;
  };

  void start(Call call);
  void finished();

  boost::asio::any_io_executor executor_;
  std::size_t limit_;
  mutable std::mutex mutex_;
  std::size_t running_ = 0;  // guarded by mutex_
  std::deque<Call> waiting_; // guarded by mutex_
};

} // namespace trelm_chat_runner::tools
