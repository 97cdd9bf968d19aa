#include "trelm_chat_runner/tools/call_queue.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <exception>
#include <optional>

namespace trelm_chat_runner::tools {

namespace asio = boost::asio;

ToolCallQueue::ToolCallQueue(asio::any_io_executor executor, std::size_t limit)
    : executor_(std::move(executor)), limit_(limit) {}

void ToolCallQueue::submit(ToolCallContext context, tunnel::RunnerDownMsg::ToolCall call) {
  {
    std::lock_guard lock(mutex_);
    if (running_ >= limit_) {
      waiting_.push_back({std::move(context), std::move(call)});
      return;
    }
    ++running_;
  }
  start({std::move(context), std::move(call)});
}

void ToolCallQueue::start(Call call) {
  // Posted, not dispatched: co_spawn on the submitter's own runtime would run the call at once,
  // on the submitter's thread, until its first wait.
  asio::post(executor_, [self = shared_from_this(), call = std::move(call)]() mutable {
    asio::co_spawn(self->executor_, run_tool_call(std::move(call.context), std::move(call.call)),
                   [self](const std::exception_ptr&) { self->finished(); });
  });
}

void ToolCallQueue::finished() {
  std::optional<Call> next;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
      --running_;
      return;
    }
    next.emplace(std::move(waiting_.front()));
    waiting_.pop_front();
  }
  start(std::move(*next));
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
