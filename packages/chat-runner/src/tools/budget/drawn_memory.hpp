#pragma once
// What one piece of a call's work holds (a glob walk, a path resolution, a file read), drawn from
// the call's share of the runner's one memory ceiling (memory_ceiling.hpp) a step at a time, so
// that the ceiling is not asked at every hold. Two measures meet here: what the work's holders
// count as held, and what its thread has allocated for it (allocation_account.hpp). The share
// covers the larger of the two, less a small allowance for what no holder counts (the work's own
// frames and small buffers) or, for work that asks so, for whatever it holds: so memory that a
// holder forgot is drawn from the ceiling all the same, and the work stops once the ceiling has
// no room.
//
// Work that finds no room stops, all but the oldest that runs: it waits a while for the others to
// stop and the answers to be written (MemoryCeiling::take_for_walk).
//
// Not thread-safe: one piece of work uses it from one thread at a time.

#include "budget/allocation_account.hpp"
#include "trelm_chat_runner/tools/memory_ceiling.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

namespace trelm_chat_runner::tools {

// What a call's work may allocate beyond what its holders count, outside the ceiling: enough for
// its frames and small buffers, little enough that sixteen calls add a few MB to the ceiling.
inline constexpr std::size_t kUncountedAllowance = std::size_t{512} << 10U;

class DrawnMemory {
public:
  // What the allowance is for: memory no holder counts, or whatever the work holds (small work
  // then never asks the ceiling, even when it is full).
  enum class Allowance { Uncounted, Everything };

  // `share` and `account` (either may be none) must outlive it.
  DrawnMemory(MemoryShare* share, AllocationAccount* account, std::stop_token stop,
              Allowance allowance = Allowance::Uncounted);
  ~DrawnMemory();
  DrawnMemory(const DrawnMemory&) = delete;
  DrawnMemory& operator=(const DrawnMemory&) = delete;

  // Bytes held from now on; false once the share could not grow to cover them.
  bool hold(std::size_t bytes);
  // Bytes given back. The share keeps what is still held (a walk's matches stay as its answer).
  void release(std::size_t bytes);
  // Draws on the ceiling for what the thread has allocated beyond the share and the allowance;
  // false once that found no room. Cheap when nothing is missing: call it as the work counts.
  bool cover_allocations() {
    if (account_ == nullptr || account_->net() <= covered_) {
      return !out_of_room_;
    }
    return draw_for_allocations();
  }

  bool out_of_room() const { return out_of_room_; }
  std::size_t held() const { return held_; }
  std::size_t peak() const { return peak_; }
  // Why the work stopped, once out_of_room(): the ceiling's "more than N bytes held by the
  // runner's tool calls".
  std::string exceeded_text() const;

private:
  // The share's bytes must reach `wanted`; draws the missing part (a whole step when it can).
  void draw(std::size_t wanted);
  bool draw_for_allocations();
  // What the share must hold now.
  std::size_t needed() const;
  // What the work has allocated since it began, none below zero.
  std::size_t allocated() const;
  void note_share();

  // The ceiling is drawn on and given back to in steps of this size.
  static constexpr std::size_t kStep = std::size_t{256} << 10U;

  MemoryShare* share_;
  AllocationAccount* account_;
  std::stop_token stop_;
  Allowance allowance_;
  std::optional<std::uint64_t> walk_; // its number among the work that shares the ceiling
  std::size_t held_ = 0;
  std::size_t peak_ = 0;
  std::int64_t baseline_ = 0; // the account's net when the work began
  // The account's net may reach this before the share must grow.
  std::int64_t covered_ = 0;
  bool out_of_room_ = false;
};

} // namespace trelm_chat_runner::tools
