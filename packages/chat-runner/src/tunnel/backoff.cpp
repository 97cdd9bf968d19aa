#include "trelm_chat_runner/tunnel/backoff.hpp"

#include <algorithm>

namespace trelm_chat_runner::tunnel {
namespace {

constexpr std::uint64_t kBaseMs = 1000;
constexpr std::uint64_t kCapMs = 60000;
constexpr std::uint32_t kMaxShift = 6;

std::uint64_t sub_second_nanos(std::chrono::system_clock::time_point now) {
  auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
  if (since_epoch.count() < 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(since_epoch.count()) % 1'000'000'000ULL;
}

} // namespace

std::chrono::milliseconds backoff_delay(std::uint32_t attempt,
                                        std::chrono::system_clock::time_point now) {
  std::uint32_t shift = std::min(std::max(attempt, 1U) - 1, kMaxShift);
  std::uint64_t base = std::min(kBaseMs << shift, kCapMs);
  std::uint64_t jitter = sub_second_nanos(now) % (base / 4 + 1);
  return std::chrono::milliseconds(base + jitter);
}

std::chrono::milliseconds backoff_delay(std::uint32_t attempt) {
  return backoff_delay(attempt, std::chrono::system_clock::now());
}

} // namespace trelm_chat_runner::tunnel
