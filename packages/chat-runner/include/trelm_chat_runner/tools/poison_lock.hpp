#pragma once
// A mutual-exclusion lock around a value that carries a broken mark: when a holder leaves by an
// exception, the lock is marked broken for good and every later holder is refused. A value that
// may have been left half-changed is never handed out again. Any thread may use it.

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace trelm_chat_runner::tools {

template <class T> class PoisonLock {
public:
  PoisonLock() = default;
  explicit PoisonLock(T value) : value_(std::move(value)) {}
  PoisonLock(const PoisonLock&) = delete;
  PoisonLock& operator=(const PoisonLock&) = delete;

  // Exclusive access while alive; marks the lock broken when destroyed by stack unwinding.
  class Guard {
  public:
    explicit Guard(PoisonLock& owner)
        : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)),
          exceptions_(other.exceptions_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_ != nullptr && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) {
        owner_->broken_ = true;
      }
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

  private:
    PoisonLock* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  // The guard, or none (with the lock released again) when the lock carries the broken mark.
  std::optional<Guard> lock() {
    Guard guard(*this);
    if (broken_) {
      return std::nullopt;
    }
    return std::optional<Guard>(std::move(guard));
  }

  bool broken() {
    std::lock_guard hold(mutex_);
    return broken_;
  }

private:
  std::mutex mutex_;
  T value_{};
  bool broken_ = false; // guarded by mutex_
};

} // namespace trelm_chat_runner::tools
