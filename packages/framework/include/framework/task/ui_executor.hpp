#pragma once
// The UI executor: an Asio executor whose `execute()` posts into the UI loop and whose execution
// context is the I/O `io_context`. It converts to `boost::asio::any_io_executor`, so
// `boost::asio::awaitable<T>` coroutines spawned on it run on the UI thread, and sockets and
// timers made from it run their I/O on the `io_context` threads but complete on the UI thread.

#include "framework/detail/unique_function.hpp"

#include <boost/asio/execution.hpp>
#include <boost/asio/io_context.hpp>
#include <memory>
#include <utility>

namespace framework {

// Where UI work runs. `post` may be called from any thread; the work runs later on the UI thread,
// never inside the call.
class UiLoop {
public:
  virtual ~UiLoop() = default;
  virtual void post(detail::UniqueFunction work) = 0;
};

class UiExecutor {
public:
  UiExecutor(std::shared_ptr<UiLoop> loop, boost::asio::io_context& io)
      : loop_(std::move(loop)), io_(&io) {}

  boost::asio::execution_context& query(boost::asio::execution::context_t) const noexcept {
    return *io_;
  }
  static constexpr boost::asio::execution::blocking_t::never_t
  query(boost::asio::execution::blocking_t) noexcept {
    return {};
  }

  // Queues `work` on the UI loop. Any thread.
  template <class F> void execute(F&& work) const {
    loop_->post(detail::UniqueFunction(std::forward<F>(work)));
  }

  boost::asio::io_context& io_context() const noexcept { return *io_; }

  bool operator==(const UiExecutor& other) const noexcept {
    return loop_ == other.loop_ && io_ == other.io_;
  }

private:
  std::shared_ptr<UiLoop> loop_;
  boost::asio::io_context* io_;
};

// For the program: work is posted into GLib's default main context (the GTK main loop), which the
// UI thread runs. `io` is the I/O context that other threads run.
UiExecutor make_glib_ui_executor(boost::asio::io_context& io);

// For tests: the UI loop is `io` itself, run by the test thread, so everything is single-threaded
// and deterministic.
UiExecutor make_io_context_ui_executor(boost::asio::io_context& io);

} // namespace framework
