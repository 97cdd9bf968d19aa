#pragma once
// The reactive graph underneath signals, memos, effects, resources and renders: sources notify the
// observers that read them during their last run. Every node belongs to the UI thread.

#include <cstdint>
#include <vector>

namespace framework::detail {

class RuntimeCore;
class Scope;
class Observer;

// Something that can be read: a signal, a memo, a resource's state.
class Source {
public:
  Source() = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  virtual ~Source();

  // Subscribes the current observer, if any.
  void track();
  // Tells every subscriber that this source changed.
  void notify();
  // Drops every subscriber (the source is gone or disposed).
  void unlink_subscribers();

private:
  friend class Observer;
  std::vector<Observer*> subscribers_;
  Observer* last_tracker_ = nullptr;
  std::uint64_t last_run_ = 0;
};

// Something that reads sources and must run again when one changes. Its state machine:
// clean --(source changed)--> dirty --(queued run)--> running --(done)--> clean.
class Observer {
public:
  Observer() = default;
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;
  virtual ~Observer();

  // A source read in the last run changed. Must not run anything: it only marks and queues.
  virtual void source_changed() = 0;

  // Forgets the sources of the last run; call before running again.
  void begin_run();

private:
  friend class Source;
  std::vector<Source*> sources_;
  std::uint64_t run_ = 0;
};

// What is running now on the UI thread: set while a component renders, an effect or memo runs,
// an event handler runs, or a task of a scope resumes.
struct Current {
  RuntimeCore* runtime = nullptr;
  Scope* scope = nullptr;
  Observer* observer = nullptr;
};

Current& current();

class CurrentGuard {
public:
  explicit CurrentGuard(Current now) : saved_(current()) { current() = now; }
  ~CurrentGuard() { current() = saved_; }
  CurrentGuard(const CurrentGuard&) = delete;
  CurrentGuard& operator=(const CurrentGuard&) = delete;

private:
  Current saved_;
};

// Runs `f` without subscribing the current observer to what it reads.
template <class F> decltype(auto) untracked(F&& f) {
  Current now = current();
  now.observer = nullptr;
  CurrentGuard guard(now);
  return f();
}

} // namespace framework::detail
