#pragma once
// How often the logger writes the same event. A peer can make one event repeat without end (a
// flood of frames that cannot be read): past a few lines in a window the event is only counted.
// The count is written once: on the next line of the event, or, when none comes, on a line of
// its own as soon as the window has ended (see `take_ended`).
// Not synchronised: the logger calls it under its own lock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace base::log {

class Throttle {
public:
  using Clock = std::chrono::steady_clock;

  struct Decision {
    bool write = true;
    // Events of the same kind held back since the last line written; 0 on a held-back event.
    std::uint64_t suppressed = 0;
    // The first line of the event held back since its count was last reported: a window with
    // lines held back has begun to run out.
    bool first_held = false;
  };

  // Lines of one event held back in a window that has ended.
  struct HeldBack {
    std::string target;
    std::string message;
    // What the caller passed with the last held-back line (the logger: its level).
    int tag = 0;
    std::uint64_t count = 0;

    bool operator==(const HeldBack&) const = default;
  };

  // At most `burst` lines of one event (one target and message) per `window`; at most `max_kinds`
  // events are tracked at once.
  explicit Throttle(std::size_t burst = 10, Clock::duration window = std::chrono::seconds(10),
                    std::size_t max_kinds = 256);

  Decision admit(std::string_view target, std::string_view message, Clock::time_point now,
                 int tag = 0);

  // The events whose window has ended by `now` with lines held back, in no particular order;
  // their counts are taken, so each count is reported once.
  std::vector<HeldBack> take_ended(Clock::time_point now);

  // When the first window with lines held back ends; none while nothing is held back.
  std::optional<Clock::time_point> next_end() const;

  // Forgets every count.
  void reset();

private:
  struct Kind {
    Clock::time_point window_start;
    std::size_t written = 0;
    std::uint64_t suppressed = 0;
    int tag = 0;
  };

  void make_room(Clock::time_point now);

  std::size_t burst_;
  Clock::duration window_;
  std::size_t max_kinds_;
  std::unordered_map<std::string, Kind> kinds_;
};

} // namespace base::log
