#pragma once
// An unbounded channel between UI code and one receiving task. `send` never blocks and never
// fails; `recv` waits for the next value. Once closed, `recv` gives what is left, then none.
// Copies of a channel share one queue. UI thread only.
//
// For a bounded channel or one that crosses threads, use boost::asio::experimental channels.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace framework {

template <class T> class Channel {
public:
  Channel() : state_(std::make_shared<State>()) {}

  void send(T value) const {
    if (state_->closed)
      return;
    state_->items.push_back(std::move(value));
    wake();
  }
  void close() const {
    state_->closed = true;
    wake();
  }
  bool closed() const { return state_->closed; }
  bool same_queue(const Channel& other) const { return state_ == other.state_; }

  boost::asio::awaitable<std::optional<T>> recv() const {
    auto state = state_;
    for (;;) {
      if (!state->items.empty()) {
        T value = std::move(state->items.front());
        state->items.pop_front();
        co_return value;
      }
      if (state->closed)
        co_return std::nullopt;
      boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor,
                                      boost::asio::steady_timer::time_point::max());
      WaiterGuard guard(*state, timer);
      auto [ec] = co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
      (void)ec; // woken by a send or a close, or cancelled with the task
    }
  }

private:
  struct State {
    std::deque<T> items;
    boost::asio::steady_timer* waiter = nullptr;
    bool closed = false;
  };
  // Clears the waiter when the wait ends or the waiting frame is destroyed.
  struct WaiterGuard {
    WaiterGuard(State& s, boost::asio::steady_timer& t) : state(s), timer(t) { state.waiter = &t; }
    ~WaiterGuard() {
      if (state.waiter == &timer)
        state.waiter = nullptr;
    }
    WaiterGuard(const WaiterGuard&) = delete;
    WaiterGuard& operator=(const WaiterGuard&) = delete;
    State& state;
    boost::asio::steady_timer& timer;
  };
  void wake() const {
    if (state_->waiter)
      state_->waiter->cancel();
  }

  std::shared_ptr<State> state_;
};

} // namespace framework
