#pragma once
// Starts the tool-call tasks of a runner thread: at most a fixed number run at once, later calls
// wait in the order in which they arrived. A call is never run on the thread that submits it, so
// a tool that works long without waiting (a glob over a large tree) never holds up the session
// that received it. One queue per runner thread; every call belongs to the session that received
// it (SessionCalls), and when that session ends its calls are cancelled and their slots freed, so
// a closed session never holds up the next one. The waiting calls are bounded in number and in
// what their arguments will hold once built, and the arguments of every call taken, waiting or
// running, hold their part of the runner's memory ceiling until the call ends: the text of their
// frame and what building them allocates until the call's task has built them, then what they
// hold. Any thread may submit.

#include "trelm_chat_runner/tools/call_arguments.hpp"
#include "trelm_chat_runner/tools/gate.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace trelm_chat_runner::tools {

// Enough for a service that runs several tools side by side; few enough that a flood of shell
// calls cannot use up the process's descriptors.
inline constexpr std::size_t kMaxRunningToolCalls = 16;
// A session that ends makes room in its outgoing queue for an answer from each of its calls still
// running, so that none of them can be left waiting to put one (end_session).
static_assert(kOutgoingQueueCapacity >= kMaxRunningToolCalls);
// Calls that may wait for a slot, and the size of their arguments together: far more than a
// service that waits for its answers ever queues, and a bound on what a flood can hold.
inline constexpr std::size_t kMaxWaitingToolCalls = 64;
inline constexpr std::size_t kMaxWaitingArgumentBytes = std::size_t{8} * 1024 * 1024;

class ToolCallQueue;

namespace detail {
// What the queue knows of one session; guarded by the queue's lock but for the stop source.
struct SessionShare {
  std::stop_source stop;
  std::size_t running = 0; // calls of the session that hold a slot
  bool closed = false;
};
} // namespace detail

// The tool calls of one session. Closing it (or its destruction) cancels them: calls still
// waiting are dropped, running ones are asked to stop through stop_token() (a shell's process
// group is killed, a glob ends), and their slots are freed at once; no call of the session starts
// after that. A stop of the runner stops them too.
class SessionCalls {
public:
  SessionCalls(std::shared_ptr<ToolCallQueue> queue, const std::stop_token& runner_stop);
  ~SessionCalls();
  SessionCalls(const SessionCalls&) = delete;
  SessionCalls& operator=(const SessionCalls&) = delete;

  // Cancels the session's calls as above; once is enough, later calls change nothing.
  void close();

  // Requested when the session ends or the runner stops.
  std::stop_token stop_token() const;

  // Starts `run_tool_call` for the call, at once or when a slot frees up. When the runner's memory
  // ceiling has no room for its arguments or the waiting calls are at their bound, the call is
  // not taken (and its frame is freed) and the text says why. Never waits.
  std::optional<std::string> submit(ToolCallContext context, IncomingToolCall call);
  // The same for a call whose arguments are built already.
  std::optional<std::string> submit(ToolCallContext context, tunnel::RunnerDownMsg::ToolCall call);

private:
  std::shared_ptr<ToolCallQueue> queue_;
  std::shared_ptr<detail::SessionShare> share_;
  std::stop_callback<std::function<void()>> runner_stop_;
};

// Ends a session's tool calls and lets go of every answer they have for it: the calls are
// cancelled (SessionCalls::close), the answers queued in `outgoing` are dropped and the puts
// waiting there for room fail, so that each call gives back what it holds as it ends and nothing
// keeps the queue. `outgoing` must have room for kOutgoingQueueCapacity answers.
void end_session(SessionCalls& calls, OutgoingChannel& outgoing);

class ToolCallQueue : public std::enable_shared_from_this<ToolCallQueue> {
public:
  // Make it with std::make_shared: running calls keep the queue alive. `limit` is at most
  // kMaxRunningToolCalls.
  explicit ToolCallQueue(boost::asio::any_io_executor executor,
                         std::size_t limit = kMaxRunningToolCalls);
  ToolCallQueue(const ToolCallQueue&) = delete;
  ToolCallQueue& operator=(const ToolCallQueue&) = delete;

  std::size_t running() const;
  std::size_t waiting() const;

private:
  friend class SessionCalls;
  using Share = std::shared_ptr<detail::SessionShare>;

  struct Call {
    Share session;
    ToolCallContext context;
    IncomingToolCall call;
    std::size_t argument_bytes = 0; // what the arguments will hold once built
    MemoryShare arguments;          // what the arguments hold of the runner's memory ceiling
  };

  std::optional<std::string> submit(const Share& session, ToolCallContext context,
                                    IncomingToolCall call);
  void close(const Share& session);
  void start(Call call);
  void finished(const Share& session);
  // Takes the waiting calls that the free slots allow; under the lock.
  std::deque<Call> take_startable();

  boost::asio::any_io_executor executor_;
  std::size_t limit_;
  mutable std::mutex mutex_;
  std::size_t running_ = 0;       // guarded by mutex_
  std::deque<Call> waiting_;      // guarded by mutex_
  std::size_t waiting_bytes_ = 0; // guarded by mutex_
};

} // namespace trelm_chat_runner::tools
