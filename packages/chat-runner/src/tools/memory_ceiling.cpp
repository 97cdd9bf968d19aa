/*
 * Shares one byte ceiling among the runner's tool calls. MemoryCeiling keeps the bytes held in an
 * atomic counter with its peak, and MemoryShare is one holder's part of it, given back when
 * destroyed or overwritten. take() refuses to pass the capacity, take_anyway() passes it
 * regardless, and take_for_walk() lets only the oldest walk registered with begin_walk() and not
 * yet ended wait for room.
 */
#include "trelm_chat_runner/tools/memory_ceiling.hpp"

#include <algorithm>
#include <utility>

namespace trelm_chat_runner::tools {

bool MemoryCeiling::take(std::size_t bytes) {
  std::size_t held = held_.load(std::memory_order_relaxed);
  do {
    // The room left is clamped at zero because take_anyway can push held past capacity; on a lost
    // race held is reloaded and the test repeated.
    if (bytes > capacity_ - std::min(held, capacity_)) {
      return false;
    }
  } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
  note_peak(held + bytes);
  return true;
}

void MemoryCeiling::take_anyway(std::size_t bytes) {
  note_peak(held_.fetch_add(bytes, std::memory_order_relaxed) + bytes);
}

void MemoryCeiling::give_back(std::size_t bytes) {
  held_.fetch_sub(bytes, std::memory_order_relaxed);
  // The notify is made under the mutex, so a waiter between its test and its wait is not missed.
  if (waiting_.load() > 0) {
    const std::lock_guard lock(mutex_);
    room_.notify_all();
  }
}

std::uint64_t MemoryCeiling::begin_walk() {
  const std::lock_guard lock(mutex_);
  running_walks_.insert(next_walk_);
  return next_walk_++;
}

void MemoryCeiling::end_walk(std::uint64_t walk) {
  const std::lock_guard lock(mutex_);
  running_walks_.erase(walk);
  room_.notify_all(); // the next one may be the oldest now
}

// The caller holds mutex_. Walk numbers only grow, so the lowest one still running is the oldest.
bool MemoryCeiling::is_oldest(std::uint64_t walk) {
  return !running_walks_.empty() && *running_walks_.begin() == walk;
}

bool MemoryCeiling::take_for_walk(std::uint64_t walk, std::size_t bytes,
                                  const std::stop_token& stop, std::chrono::milliseconds wait) {
  if (take(bytes)) {
    return true;
  }
  // Looked at again in short steps, so a stop is seen soon whoever gives back.
  constexpr std::chrono::milliseconds kLook{50};
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::unique_lock lock(mutex_);
  ++waiting_;
  bool taken = false;
  // A walk that is not the oldest fails at once instead of waiting, so two walks never wait on
  // each other. The oldest waits until room is taken, a stop is requested or the deadline passes.
  while (is_oldest(walk) && !stop.stop_requested() && !(taken = take(bytes)) &&
         std::chrono::steady_clock::now() < deadline) {
    room_.wait_for(lock, kLook);
  }
  --waiting_;
  return taken;
}

void MemoryCeiling::note_peak(std::size_t held) {
  std::size_t peak = peak_.load(std::memory_order_relaxed);
  while (peak < held && !peak_.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
  }
}

std::string MemoryCeiling::exceeded_text() const {
  return "more than " + std::to_string(capacity_) + " bytes held by the runner's tool calls";
}

MemoryShare::MemoryShare(MemoryShare&& other) noexcept
    : ceiling_(std::move(other.ceiling_)), bytes_(std::exchange(other.bytes_, 0)) {}

MemoryShare& MemoryShare::operator=(MemoryShare&& other) noexcept {
  if (this != &other) {
    // Gives back this share's own bytes before taking over the other's.
    shrink(bytes_);
    ceiling_ = std::move(other.ceiling_);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

MemoryShare::~MemoryShare() {
  shrink(bytes_);
}

bool MemoryShare::grow(std::size_t bytes) {
  if (ceiling_ && !ceiling_->take(bytes)) {
    return false;
  }
  bytes_ += bytes;
  return true;
}

void MemoryShare::grow_anyway(std::size_t bytes) {
  if (ceiling_) {
    ceiling_->take_anyway(bytes);
  }
  bytes_ += bytes;
}

void MemoryShare::shrink(std::size_t bytes) {
  bytes = std::min(bytes, bytes_);
  if (ceiling_) {
    ceiling_->give_back(bytes);
  }
  bytes_ -= bytes;
}

bool MemoryShare::grow_for_walk(std::uint64_t walk, std::size_t bytes,
                                const std::stop_token& stop) {
  if (ceiling_ && !ceiling_->take_for_walk(walk, bytes, stop)) {
    return false;
  }
  bytes_ += bytes;
  return true;
}

bool MemoryShare::resize(std::size_t bytes) {
  // Sets the share to an exact total: with 100 held, resize(60) gives back 40 and resize(150) asks
  // for 50, leaving 100 if refused.
  if (bytes <= bytes_) {
    shrink(bytes_ - bytes);
    return true;
  }
  return grow(bytes - bytes_);
}

} // namespace trelm_chat_runner::tools
