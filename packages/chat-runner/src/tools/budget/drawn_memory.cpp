/*
 * Keeps one piece of work's share of the memory ceiling at least as large as needed(): hold and
 * cover_allocations grow it through draw, release shrinks it, and note_share records covered_, the
 * account net up to which no new draw is needed.
 */
#include "budget/drawn_memory.hpp"

#include <algorithm>
#include <limits>

namespace trelm_chat_runner::tools {

DrawnMemory::DrawnMemory(MemoryShare* share, AllocationAccount* account, std::stop_token stop,
                         Allowance allowance)
    : share_(share), account_(account), stop_(std::move(stop)), allowance_(allowance) {
  if (share_ != nullptr && share_->ceiling() != nullptr) {
    walk_ = share_->ceiling()->begin_walk();
  }
  // What the account counted before the work began is not the work's.
  if (account_ != nullptr) {
    baseline_ = account_->net();
  }
  note_share();
}

DrawnMemory::~DrawnMemory() {
  if (walk_) {
    share_->ceiling()->end_walk(*walk_);
  }
}

bool DrawnMemory::hold(std::size_t bytes) {
  held_ += bytes;
  peak_ = std::max(peak_, held_);
  draw(needed());
  return !out_of_room_;
}

void DrawnMemory::release(std::size_t bytes) {
  held_ -= std::min(bytes, held_);
  if (share_ == nullptr) {
    return;
  }
  const std::size_t now = needed();
  // Shrinks only when the share exceeds the need by more than two steps, keeping one step spare:
  // with 100 KiB needed and a 700 KiB share, it becomes 356 KiB.
  if (share_->bytes() > now + 2 * kStep) {
    share_->resize(now + kStep);
    note_share();
  }
}

bool DrawnMemory::draw_for_allocations() {
  draw(needed());
  if (!out_of_room_) {
    note_share();
  }
  return !out_of_room_;
}

void DrawnMemory::draw(std::size_t wanted) {
  if (share_ == nullptr || share_->bytes() >= wanted || out_of_room_) {
    return;
  }
  const std::size_t missing = wanted - share_->bytes();
  // A whole step or more is tried first; if the ceiling cannot give that, only the missing part is
  // asked for, through grow_for_walk for a walk.
  if (!share_->grow(std::max(missing, kStep))) {
    const bool drawn =
        walk_ ? share_->grow_for_walk(*walk_, missing, stop_) : share_->grow(missing);
    out_of_room_ = !drawn;
  }
  note_share();
}

std::size_t DrawnMemory::allocated() const {
  if (account_ == nullptr) {
    return 0;
  }
  const std::int64_t since = account_->net() - baseline_;
  return since > 0 ? static_cast<std::size_t>(since) : 0;
}

std::size_t DrawnMemory::needed() const {
  const auto beyond_allowance = [](std::size_t bytes) {
    return bytes > kUncountedAllowance ? bytes - kUncountedAllowance : 0;
  };
  if (allowance_ == Allowance::Everything) {
    return beyond_allowance(std::max(held_, allocated()));
  }
  return std::max(held_, beyond_allowance(allocated()));
}

void DrawnMemory::note_share() {
  if (share_ == nullptr) {
    // Without a ceiling nothing is drawn: allocations are never missing.
    covered_ = std::numeric_limits<std::int64_t>::max();
    return;
  }
  // Net allocations beyond the baseline are covered up to the share plus the allowance; beyond
  // that, cover_allocations draws again.
  covered_ = baseline_ + static_cast<std::int64_t>(share_->bytes() + kUncountedAllowance);
}

std::string DrawnMemory::exceeded_text() const {
  if (share_ == nullptr || share_->ceiling() == nullptr) {
    return {};
  }
  return share_->ceiling()->exceeded_text();
}

} // namespace trelm_chat_runner::tools
