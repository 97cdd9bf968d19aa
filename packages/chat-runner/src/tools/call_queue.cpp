#include "trelm_chat_runner/tools/call_queue.hpp"

#include "base/json_record.hpp"
#include "base/log.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <exception>

namespace trelm_chat_runner::tools {

namespace asio = boost::asio;

namespace {

void log_dropped(const IncomingToolCall& call) {
  base::log::debug("trelm_chat_runner::tunnel",
                   "session ended before the tool result could be sent",
                   {{"id", call.id.to_string()}});
}

} // namespace

SessionCalls::SessionCalls(std::shared_ptr<ToolCallQueue> queue, const std::stop_token& runner_stop)
    : queue_(std::move(queue)), share_(std::make_shared<detail::SessionShare>()),
      runner_stop_(runner_stop, [share = share_] { share->stop.request_stop(); }) {}

SessionCalls::~SessionCalls() {
  close();
}

void SessionCalls::close() {
  queue_->close(share_);
}

std::stop_token SessionCalls::stop_token() const {
  return share_->stop.get_token();
}

std::optional<std::string> SessionCalls::submit(ToolCallContext context, IncomingToolCall call) {
  context.stop = stop_token();
  return queue_->submit(share_, std::move(context), std::move(call));
}

std::optional<std::string> SessionCalls::submit(ToolCallContext context,
                                                tunnel::RunnerDownMsg::ToolCall call) {
  return submit(std::move(context),
                IncomingToolCall{call.id, std::move(call.tool), CallArguments(std::move(call.args)),
                                 call.approval_id});
}

void end_session(SessionCalls& calls, OutgoingChannel& outgoing) {
  // The calls first: none starts any more and those running are asked to stop.
  calls.close();
  // Then the queue. Closing alone completes no put that waits (nor can a closed channel cancel
  // one): each would keep its answer, and the channel, until the runner stops. The reset fails
  // the waiting puts and drops the queued answers; the queue then has room for an answer from
  // every call of the session still running (at most kMaxRunningToolCalls, each answers once),
  // so none can be left waiting when it closes, and later puts fail at once.
  outgoing.reset();
  outgoing.close();
}

ToolCallQueue::ToolCallQueue(asio::any_io_executor executor, std::size_t limit)
    : executor_(std::move(executor)), limit_(std::min(limit, kMaxRunningToolCalls)) {}

std::optional<std::string> ToolCallQueue::submit(const Share& session, ToolCallContext context,
                                                 IncomingToolCall call) {
  const std::size_t bytes = call.args.value_bytes();
  MemoryShare arguments(context.context->memory);
  if (!arguments.grow(call.args.held_bytes() + base::json::owned_bytes(call.tool))) {
    return "runner busy: " + arguments.ceiling()->exceeded_text();
  }
  {
    std::lock_guard lock(mutex_);
    if (running_ < limit_) {
      ++running_;
      ++session->running;
    } else if (waiting_.size() >= kMaxWaitingToolCalls) {
      return "runner busy: " + std::to_string(kMaxWaitingToolCalls) +
             " tool calls are already waiting to run";
    } else if (waiting_bytes_ + bytes > kMaxWaitingArgumentBytes) {
      return "runner busy: the tool calls waiting to run would hold more than " +
             std::to_string(kMaxWaitingArgumentBytes) + " bytes of arguments";
    } else {
      waiting_bytes_ += bytes;
      waiting_.push_back(
          {session, std::move(context), std::move(call), bytes, std::move(arguments)});
      return std::nullopt;
    }
  }
  start({session, std::move(context), std::move(call), bytes, std::move(arguments)});
  return std::nullopt;
}

void ToolCallQueue::start(Call call) {
  // Posted, not dispatched: co_spawn on the submitter's own runtime would run the call at once,
  // on the submitter's thread, until its first wait.
  asio::post(executor_, [self = shared_from_this(), call = std::move(call)]() mutable {
    auto session = call.session;
    // The arguments' share goes with the task, once the call is answered.
    asio::co_spawn(
        self->executor_,
        run_tool_call(std::move(call.context), std::move(call.call), std::move(call.arguments)),
        [self, session](const std::exception_ptr&) { self->finished(session); });
  });
}

std::deque<ToolCallQueue::Call> ToolCallQueue::take_startable() {
  std::deque<Call> startable;
  while (running_ < limit_ && !waiting_.empty()) {
    Call next = std::move(waiting_.front());
    waiting_.pop_front();
    waiting_bytes_ -= next.argument_bytes;
    ++running_;
    ++next.session->running;
    startable.push_back(std::move(next));
  }
  return startable;
}

void ToolCallQueue::finished(const Share& session) {
  std::deque<Call> startable;
  {
    std::lock_guard lock(mutex_);
    // A call of a closed session gave its slot back when the session closed.
    if (!session->closed) {
      --session->running;
      --running_;
    }
    startable = take_startable();
  }
  for (auto& call : startable) {
    start(std::move(call));
  }
}

void ToolCallQueue::close(const Share& session) {
  std::deque<Call> dropped;
  std::deque<Call> startable;
  {
    std::lock_guard lock(mutex_);
    if (session->closed) {
      return;
    }
    session->closed = true;
    running_ -= session->running;
    session->running = 0;
    const auto first_dropped =
        std::stable_partition(waiting_.begin(), waiting_.end(),
                              [&](const Call& call) { return call.session != session; });
    for (auto it = first_dropped; it != waiting_.end(); ++it) {
      waiting_bytes_ -= it->argument_bytes;
      dropped.push_back(std::move(*it));
    }
    waiting_.erase(first_dropped, waiting_.end());
    startable = take_startable();
  }
  session->stop.request_stop();
  for (const auto& call : dropped) {
    log_dropped(call.call);
  }
  for (auto& call : startable) {
    start(std::move(call));
  }
}

std::size_t ToolCallQueue::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

std::size_t ToolCallQueue::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

} // namespace trelm_chat_runner::tools
