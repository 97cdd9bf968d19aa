#pragma once
// The memory a call's work allocates, counted where it is allocated: the program's operator new
// and delete add what they hand out and take back to the account that the calling thread works
// for at that moment (AllocationScope). What a call's work counts as held is an estimate made by
// each holder; this is the backstop behind it, so that a holder nobody thought to count is seen
// all the same (drawn_memory.hpp draws on the runner's ceiling for it).
//
// Blocks are counted as the allocator sizes them. A block freed on a thread that works for
// another account (or none) is taken from that one: an account may go below zero when its work
// frees what was allocated before it, and never above what its own work holds.

#include <atomic>
#include <cstdint>

namespace trelm_chat_runner::tools {

class AllocationAccount {
public:
  AllocationAccount() = default;
  AllocationAccount(const AllocationAccount&) = delete;
  AllocationAccount& operator=(const AllocationAccount&) = delete;

  // Bytes allocated less bytes freed by the threads while they worked for this account.
  std::int64_t net() const { return net_.load(std::memory_order_relaxed); }
  // The most `net` has been.
  std::int64_t peak() const { return peak_.load(std::memory_order_relaxed); }

  void add(std::int64_t bytes) {
    const std::int64_t now = net_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (bytes > 0 && now > peak_.load(std::memory_order_relaxed)) {
      peak_.store(now, std::memory_order_relaxed); // an approximate peak is all that is read
    }
  }

private:
  std::atomic<std::int64_t> net_{0};
  std::atomic<std::int64_t> peak_{0};
};

// Makes the calling thread's allocations count to `account` (none: to no account) while it
// lives; the one before is named again at its end.
class AllocationScope {
public:
  explicit AllocationScope(AllocationAccount* account);
  ~AllocationScope();
  AllocationScope(const AllocationScope&) = delete;
  AllocationScope& operator=(const AllocationScope&) = delete;

private:
  AllocationAccount* before_;
};

// The account the calling thread's allocations count to now; none outside any scope.
AllocationAccount* current_allocation_account();

} // namespace trelm_chat_runner::tools
