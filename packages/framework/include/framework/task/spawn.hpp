#pragma once
// Scoped tasks: coroutines spawned on the UI executor that belong to a component instance.
//
//   spawn(load_account_task(session, shell.account)); // in a render, an effect or a handler
//
// The task starts on a later turn of the UI loop and runs uninterrupted until its first
// `co_await`. When its instance unmounts, the task is cancelled: its pending operation is told to
// stop, no continuation of it runs again, and so it writes nothing more. Its frame is destroyed on
// the UI thread.
//
// Write tasks as coroutine functions that take their inputs by value (not as lambdas with
// captures: a lambda's captures die with the lambda, before the coroutine ends).
//
// UI thread only.

#include "framework/detail/core.hpp"
#include "framework/task/ui_executor.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/execution.hpp>
#include <exception>
#include <memory>
#include <utility>

namespace framework {

// An executor that runs work only while its token is alive, with the token's scope current.
// Work queued for a dead token is destroyed unrun.
class ScopedExecutor {
public:
  ScopedExecutor(UiExecutor base, std::shared_ptr<detail::ExecToken> token)
      : base_(std::move(base)), token_(std::move(token)) {}

  boost::asio::execution_context& query(boost::asio::execution::context_t ctx) const noexcept {
    return base_.query(ctx);
  }
  static constexpr boost::asio::execution::blocking_t::never_t
  query(boost::asio::execution::blocking_t) noexcept {
    return {};
  }

  template <class F> void execute(F&& work) const {
    base_.execute([token = token_, work = std::forward<F>(work)]() mutable {
      if (!token->alive)
        return;
      detail::CurrentGuard guard(token->context);
      try {
        work();
      } catch (...) {
        detail::report_failure("task", token->context.scope->component_name(),
                               std::current_exception());
      }
    });
  }

  bool operator==(const ScopedExecutor& other) const noexcept {
    return base_ == other.base_ && token_ == other.token_;
  }

private:
  UiExecutor base_;
  std::shared_ptr<detail::ExecToken> token_;
};

namespace detail {
// The completion of a spawned task. It carries the scope's cancellation slot but no executor of
// its own, so co_spawn delivers the scope's cancellation at once, while the scope unmounts: sent
// through the task's executor, whose token is dead by then, it would never arrive, and the
// task's pending I/O (a socket, a listener) would stay open.
template <class Done> struct TaskCompletion {
  using cancellation_slot_type = boost::asio::cancellation_slot;
  cancellation_slot_type get_cancellation_slot() const noexcept { return cancel->slot(); }
  template <class... Args> void operator()(Args&&... args) { done(std::forward<Args>(args)...); }

  std::shared_ptr<boost::asio::cancellation_signal> cancel;
  Done done;
};

// Spawns `task` with `token`; the scope cancels it through the returned signal.
template <class T, class Done>
std::shared_ptr<boost::asio::cancellation_signal>
spawn_with(Scope& scope, std::shared_ptr<ExecToken> token, boost::asio::awaitable<T> task,
           Done done) {
  auto cancel = std::make_shared<boost::asio::cancellation_signal>();
  scope.add_task(cancel);
  boost::asio::co_spawn(ScopedExecutor(scope.runtime.executor(), std::move(token)), std::move(task),
                        TaskCompletion<Done>{cancel, std::move(done)});
  return cancel;
}
} // namespace detail

// Spawns `task` as a task of the current instance (the one rendering, or whose effect, handler or
// task is running).
inline void spawn(boost::asio::awaitable<void> task) {
  detail::Scope& scope = detail::current_scope("spawn");
  detail::spawn_with(scope, scope.token(), std::move(task),
                     [name = scope.component_name()](const std::exception_ptr& error) {
                       if (error)
                         detail::report_failure("task", name, error);
                     });
}

// The executor of the current instance's tasks, for I/O objects and `co_spawn` of your own.
inline ScopedExecutor current_executor() {
  detail::Scope& scope = detail::current_scope("current_executor");
  return ScopedExecutor(scope.runtime.executor(), scope.token());
}

} // namespace framework
