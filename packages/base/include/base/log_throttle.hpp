#pragma once
// How often the logger writes the same event. A peer can make one event repeat without end (a
// flood of frames that cannot be read): past a few lines in a window the event is only counted,
// and the next line of it that is written says how many were held back.
// Not synchronised: the logger calls it under its own lock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace base::log {

class Throttle {
public:
  using Clock = std::chrono::steady_clock;

  struct Decision {
    bool write = true;
    // Events of the same kind held back since the last line written; 0 on a held-back event.
    std::uint64_t suppressed = 0;
  };

  // At most `burst` lines of one event (one target and message) per `window`; at most `max_kinds`
  // events are tracked at once.
  explicit Throttle(std::size_t burst = 10, Clock::duration window = std::chrono::seconds(10),
                    std::size_t max_kinds = 256);

  Decision admit(std::string_view target, std::string_view message, Clock::time_point now);

  // Forgets every count.
  void reset();

private:
  struct Kind {
    Clock::time_point window_start;
    std::size_t written = 0;
    std::uint64_t suppressed = 0;
  };

  void make_room(Clock::time_point now);

  std::size_t burst_;
  Clock::duration window_;
  std::size_t max_kinds_;
  std::unordered_map<std::string, Kind> kinds_;
};

} // namespace base::log
