#pragma once
// Answers a test holds back until it lets them go: a server function's answers (held by path) or
// the chat events of one type (held by type). A held answer waits on the server's thread without
// blocking it, so everything else goes on; the test lets it go from any thread. A test that waits
// for `held(name)` to count its answer knows the answer is there and waiting, so what it checks
// next happens while the answer is out, however slow the machine.

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fake_service {

// One hold: answers wait at it until it opens, and pass straight through once it has.
class AnswerGate {
public:
  // Lets every waiting answer go, and every later one through; gives how many were waiting.
  std::size_t open();
  // The answers waiting now.
  std::size_t waiting() const;
  // Waits until the gate opens. On the server's thread.
  boost::asio::awaitable<void> wait();

private:
  // Keeps `wake` to be called when the gate opens; false (and `wake` dropped) when it is open.
  bool park(std::function<void()> wake);

  mutable std::mutex mutex_;
  bool open_ = false;
  std::vector<std::function<void()>> wakers_;
};

// Holds by name. Any thread.
class Holds {
public:
  // Holds every answer under `name` from now until it is released (holding it again changes
  // nothing).
  void hold(const std::string& name);
  // Ends the hold and lets its answers go; gives how many were waiting, none when nothing held
  // `name`.
  std::optional<std::size_t> release(const std::string& name);
  // The answers waiting under `name` now.
  std::size_t held(const std::string& name) const;
  void release_all();
  bool any() const;
  // The gate an answer under `name` must pass; none when `name` is not held.
  std::shared_ptr<AnswerGate> gate(const std::string& name) const;

private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<AnswerGate>> gates_;
};

} // namespace fake_service
