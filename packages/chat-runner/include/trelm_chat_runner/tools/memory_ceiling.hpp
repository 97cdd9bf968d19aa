#pragma once
// One ceiling on the memory that the runner's tool calls hold at once: what the running glob
// walks hold and every tool answer until the session has written it to the tunnel, counted in
// its serialised form too. The calls of a runner thread share it, so that however many run side
// by side they hold no more than one call could.
//
// Walks that find no room stop, all but the oldest running one: it waits a while for the others
// to stop and the answers to be written, so that calls that all grow at once do not all fail.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <utility>

namespace trelm_chat_runner::tools {

inline constexpr std::size_t kRunnerMemoryCeiling = std::size_t{64} << 20U;
// How long the oldest walk waits for room before it stops too.
inline constexpr std::chrono::milliseconds kOldestWalkWait{5000};
// What is taken whatever the ceiling holds (an answer, a policy): refusing so little would save
// nothing.
inline constexpr std::size_t kAlwaysTakenBytes = std::size_t{64} << 10U;

// Thread-safe: calls on any thread take from it and give back to it.
class MemoryCeiling {
public:
  explicit MemoryCeiling(std::size_t capacity = kRunnerMemoryCeiling) : capacity_(capacity) {}
  MemoryCeiling(const MemoryCeiling&) = delete;
  MemoryCeiling& operator=(const MemoryCeiling&) = delete;

  // Takes `bytes`; false, taking nothing, when that would pass the capacity.
  bool take(std::size_t bytes);
  // Takes `bytes` whatever is held: for answers so small that refusing them would save nothing.
  void take_anyway(std::size_t bytes);
  void give_back(std::size_t bytes);

  // A walk that begins gets a number; numbers grow, so the smallest running is the oldest.
  std::uint64_t begin_walk();
  void end_walk(std::uint64_t walk);
  // `take` for the walk numbered `walk`; the oldest running walk waits up to `wait` for room, until
  // `stop` is requested.
  bool take_for_walk(std::uint64_t walk, std::size_t bytes, const std::stop_token& stop,
                     std::chrono::milliseconds wait = kOldestWalkWait);

  std::size_t capacity() const { return capacity_; }
  std::size_t held() const { return held_.load(std::memory_order_relaxed); }
  // The most held at once since it was made.
  std::size_t peak() const { return peak_.load(std::memory_order_relaxed); }
  // Why a call that found no room stops: "more than {capacity} bytes held by the runner's tool
  // calls".
  std::string exceeded_text() const;

private:
  void note_peak(std::size_t held);
  bool is_oldest(std::uint64_t walk);

  const std::size_t capacity_;
  std::atomic<std::size_t> held_{0};
  std::atomic<std::size_t> peak_{0};
  std::atomic<std::size_t> waiting_{0};
  std::mutex mutex_;
  std::condition_variable room_;          // notified when bytes are given back to a waiter
  std::uint64_t next_walk_ = 0;           // guarded by mutex_
  std::set<std::uint64_t> running_walks_; // guarded by mutex_
};

// The part of a ceiling that one call holds, given back when it goes. Not thread-safe: a call
// uses its share from one thread at a time. Without a ceiling every change succeeds.
class MemoryShare {
public:
  MemoryShare() = default;
  explicit MemoryShare(std::shared_ptr<MemoryCeiling> ceiling) : ceiling_(std::move(ceiling)) {}
  MemoryShare(MemoryShare&& other) noexcept;
  MemoryShare& operator=(MemoryShare&& other) noexcept;
  MemoryShare(const MemoryShare&) = delete;
  MemoryShare& operator=(const MemoryShare&) = delete;
  ~MemoryShare();

  // Holds `bytes` more; false, holding nothing more, when the ceiling has no room for them.
  bool grow(std::size_t bytes);
  void grow_anyway(std::size_t bytes);
  void shrink(std::size_t bytes);
  // Holds exactly `bytes`; false, holding what it held, when growing to them finds no room.
  bool resize(std::size_t bytes);
  // `grow` for the walk numbered `walk` (MemoryCeiling::take_for_walk).
  bool grow_for_walk(std::uint64_t walk, std::size_t bytes, const std::stop_token& stop);

  std::size_t bytes() const { return bytes_; }
  MemoryCeiling* ceiling() const { return ceiling_.get(); }

private:
  std::shared_ptr<MemoryCeiling> ceiling_;
  std::size_t bytes_ = 0;
};

} // namespace trelm_chat_runner::tools
