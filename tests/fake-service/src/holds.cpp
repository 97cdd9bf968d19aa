/*
 * Lets tests hold named answers back and release them later. An AnswerGate is a one-way latch:
 * while it is closed, coroutines park a waker on it, and open wakes every parked waker and lets
 * later waiters pass at once. Holds maps names to gates under a mutex, and releasing removes a
 * gate before opening it.
 */
#include "fake_service/holds.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace fake_service {

namespace asio = boost::asio;

// Wakers are swapped out under the lock and called after it, so a waker may call back into the
// gate. Returns how many were woken.
std::size_t AnswerGate::open() {
  std::vector<std::function<void()>> wakers;
  {
    std::lock_guard lock(mutex_);
    open_ = true;
    wakers.swap(wakers_);
  }
  for (const auto& wake : wakers) {
    wake();
  }
  return wakers.size();
}

std::size_t AnswerGate::waiting() const {
  std::lock_guard lock(mutex_);
  return wakers_.size();
}

bool AnswerGate::park(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  if (open_) {
    return false;
  }
  wakers_.push_back(std::move(wake));
  return true;
}

// The timer is set to the latest time point, so only the posted cancel ends the wait, and as_tuple
// turns the cancel's error into a value instead of an exception. If the gate is already open,
// nothing is parked and the coroutine returns at once.
asio::awaitable<void> AnswerGate::wait() {
  auto timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor,
                                                    asio::steady_timer::time_point::max());
  // The cancel is posted to the server's one thread, which runs this coroutine: it comes only
  // after the wait below has begun.
  const bool parked =
      park([timer] { asio::post(timer->get_executor(), [timer] { timer->cancel(); }); });
  if (parked) {
    co_await timer->async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

void Holds::hold(const std::string& name) {
  std::lock_guard lock(mutex_);
  // try_emplace keeps an existing gate, so holding a name twice keeps its parked waiters.
  gates_.try_emplace(name, std::make_shared<AnswerGate>());
}

// nullopt when the name is not held. Afterwards the name is gone, and a later hold makes a fresh
// closed gate.
std::optional<std::size_t> Holds::release(const std::string& name) {
  std::shared_ptr<AnswerGate> gate;
  {
    std::lock_guard lock(mutex_);
    auto found = gates_.find(name);
    if (found == gates_.end()) {
      return std::nullopt;
    }
    gate = std::move(found->second);
    gates_.erase(found);
  }
  return gate->open();
}

std::size_t Holds::held(const std::string& name) const {
  auto found = gate(name);
  return found ? found->waiting() : 0;
}

void Holds::release_all() {
  std::map<std::string, std::shared_ptr<AnswerGate>> gates;
  {
    std::lock_guard lock(mutex_);
    gates.swap(gates_);
  }
  for (const auto& [name, gate] : gates) {
    gate->open();
  }
}

bool Holds::any() const {
  std::lock_guard lock(mutex_);
  return !gates_.empty();
}

std::shared_ptr<AnswerGate> Holds::gate(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto found = gates_.find(name);
  return found == gates_.end() ? nullptr : found->second;
}

} // namespace fake_service
