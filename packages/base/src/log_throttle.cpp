/*
 * Limits how often each kind of log event, keyed by target and message, is written. admit lets up
 * to burst_ events of a kind through per window and counts the rest. take_ended hands back the
 * counts of kinds whose window has passed, and next_end says when the earliest of those falls due.
 * All of them share kinds_, which make_room prunes before a new kind is added.
 */
#include "base/log_throttle.hpp"

#include <utility>

namespace base::log {
namespace {

constexpr char kKeySeparator = '\0';

// The NUL between the parts keeps ("ab", "c") and ("a", "bc") apart as keys, and take_ended splits
// on it again.
std::string kind_key(std::string_view target, std::string_view message) {
  std::string key;
  key.reserve(target.size() + 1 + message.size());
  key.append(target).append(1, kKeySeparator).append(message);
  return key;
}

} // namespace

Throttle::Throttle(std::size_t burst, Clock::duration window, std::size_t max_kinds)
    : burst_(burst), window_(window), max_kinds_(max_kinds) {}

Throttle::Decision Throttle::admit(std::string_view target, std::string_view message,
                                   Clock::time_point now, int tag) {
  std::string key = kind_key(target, message);
  auto found = kinds_.find(key);
  if (found == kinds_.end()) {
    make_room(now);
    found = kinds_.emplace(std::move(key), Kind{now}).first;
  }
  Kind& kind = found->second;
  // A window opens at a kind's first event after the last one lapsed. The suppressed count
  // survives the reset so it can still be reported.
  if (now - kind.window_start >= window_) {
    kind.window_start = now;
    kind.written = 0;
  }
  // With burst 3, the fourth event in a window is held back. The third value is true only for the
  // first event held back since the count was last cleared.
  if (kind.written >= burst_) {
    kind.tag = tag;
    return {false, 0, kind.suppressed++ == 0};
  }
  ++kind.written;
  // The admitted event carries how many were held back before it, and that count starts again from
  // zero.
  return {true, std::exchange(kind.suppressed, 0)};
}

std::vector<Throttle::HeldBack> Throttle::take_ended(Clock::time_point now) {
  std::vector<HeldBack> ended;
  for (auto& [key, kind] : kinds_) {
    if (kind.suppressed == 0 || now - kind.window_start < window_) {
      continue;
    }
    const std::size_t separator = key.find(kKeySeparator);
    ended.push_back({key.substr(0, separator), key.substr(separator + 1), kind.tag,
                     std::exchange(kind.suppressed, 0)});
  }
  return ended;
}

std::optional<Throttle::Clock::time_point> Throttle::next_end() const {
  std::optional<Clock::time_point> first;
  for (const auto& entry : kinds_) {
    const Kind& kind = entry.second;
    if (kind.suppressed > 0 && (!first || kind.window_start + window_ < *first)) {
      first = kind.window_start + window_;
    }
  }
  return first;
}

void Throttle::reset() {
  kinds_.clear();
}

// Events whose window has passed and that hold no count are forgotten first; when every tracked
// event is busy, the counts start afresh rather than grow without bound.
void Throttle::make_room(Clock::time_point now) {
  if (kinds_.size() < max_kinds_) {
    return;
  }
  std::erase_if(kinds_, [&](const auto& entry) {
    return entry.second.suppressed == 0 && now - entry.second.window_start >= window_;
  });
  if (kinds_.size() >= max_kinds_) {
    kinds_.clear();
  }
}

} // namespace base::log
