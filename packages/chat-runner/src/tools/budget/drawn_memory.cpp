#include "budget/drawn_memory.hpp"

#include <algorithm>
#include <limits>

namespace trelm_chat_runner::tools {

DrawnMemory::DrawnMemory(MemoryShare* share, AllocationAccount* account, std::stop_token stop)
    : share_(share), account_(account), stop_(std::move(stop)) {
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
  draw(held_);
  return !out_of_room_;
}

void DrawnMemory::release(std::size_t bytes) {
  held_ -= std::min(bytes, held_);
  if (share_ == nullptr) {
    return;
  }
  const std::size_t needed = std::max(held_, allocated_beyond_allowance());
  if (share_->bytes() > needed + 2 * kStep) {
    share_->resize(needed + kStep);
    note_share();
  }
}

bool DrawnMemory::draw_for_allocations() {
  draw(allocated_beyond_allowance());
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
  if (!share_->grow(std::max(missing, kStep))) {
    const bool drawn =
        walk_ ? share_->grow_for_walk(*walk_, missing, stop_) : share_->grow(missing);
    out_of_room_ = !drawn;
  }
  note_share();
}

std::size_t DrawnMemory::allocated_beyond_allowance() const {
  if (account_ == nullptr) {
    return 0;
  }
  const std::int64_t beyond =
      account_->net() - baseline_ - static_cast<std::int64_t>(kUncountedAllowance);
  return beyond > 0 ? static_cast<std::size_t>(beyond) : 0;
}

void DrawnMemory::note_share() {
  if (share_ == nullptr) {
    // Without a ceiling nothing is drawn: allocations are never missing.
    covered_ = std::numeric_limits<std::int64_t>::max();
    return;
  }
  covered_ = baseline_ + static_cast<std::int64_t>(share_->bytes() + kUncountedAllowance);
}

std::string DrawnMemory::exceeded_text() const {
  if (share_ == nullptr || share_->ceiling() == nullptr) {
    return {};
  }
  return share_->ceiling()->exceeded_text();
}

} // namespace trelm_chat_runner::tools
