#include "trelm_chat_runner/tools/memory_ceiling.hpp"

#include <algorithm>
#include <utility>

namespace trelm_chat_runner::tools {

bool MemoryCeiling::take(std::size_t bytes) {
  std::size_t held = held_.load(std::memory_order_relaxed);
  do {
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

bool MemoryShare::resize(std::size_t bytes) {
  if (bytes <= bytes_) {
    shrink(bytes_ - bytes);
    return true;
  }
  return grow(bytes - bytes_);
}

} // namespace trelm_chat_runner::tools
