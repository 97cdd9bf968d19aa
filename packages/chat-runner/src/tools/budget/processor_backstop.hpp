#pragma once
// A bound on the processor time one piece of a call's work takes on its thread, whatever its
// counts say: work that is still priced wrong stays bounded. The thread's clock is a system call
// (a microsecond or more where it is not served in user space), so it is read as the work is
// counted, every few thousand counts or million units, and also once a few tens of milliseconds
// have passed since the last read, so that a few counts that each take long (a folder that the
// system reads for milliseconds whatever it hands over) cannot carry the work far past its
// limit. The time that has passed is read from the monotonic clock, which costs tens of
// nanoseconds: after every count that is a call into the system, and every eighth other one.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace trelm_chat_runner::tools {

// The calling thread's processor time so far, user and system.
std::chrono::nanoseconds thread_processor_time();

struct Backstop {
  // The thread's processor time (injectable for tests).
  std::function<std::chrono::nanoseconds()> clock = thread_processor_time;
  // Counted from the work's start; none by default.
  std::chrono::nanoseconds limit = std::chrono::nanoseconds::max();
  // The time that has passed, whatever the thread did meanwhile.
  std::function<std::chrono::steady_clock::time_point()> wall_clock =
      std::chrono::steady_clock::now;
};

class ProcessorBackstop {
public:
  explicit ProcessorBackstop(Backstop backstop);

  // Counts `units` of work about to be done (priced at about a nanosecond each); `system_call`:
  // the count is a call into the system, which may take long whatever it counts. False once the
  // thread has used more than the limit.
  bool count(std::uint64_t units, bool system_call = false) {
    units_unlooked_ += units;
    ++counts_unlooked_;
    if (counts_unlooked_ >= kCountsBetweenLooks || units_unlooked_ >= kUnitsBetweenLooks) {
      look();
    } else if (system_call || counts_unlooked_ % kCountsBetweenWallLooks == 0) {
      look_if_time_passed();
    }
    return !out_of_time_;
  }

  bool out_of_time() const { return out_of_time_; }
  // Counts the limit afresh from now (for work that is bounded piece by piece).
  void restart();
  // "more than 15 s of processor time"
  std::string exceeded_text() const;

private:
  void look_if_time_passed();
  void look();

  // Rarely enough that reading the clock costs a fraction of a percent, often enough that work
  // priced a hundred times too cheap still reads it every few ms.
  static constexpr std::size_t kCountsBetweenLooks = 4096;
  static constexpr std::uint64_t kUnitsBetweenLooks = 4'000'000;
  // Counts between two reads of the monotonic clock, and the time after which it asks for a look.
  static constexpr std::size_t kCountsBetweenWallLooks = 8;
  static constexpr std::chrono::milliseconds kTimeBetweenLooks{20};

  Backstop backstop_;
  std::chrono::nanoseconds started_;
  std::chrono::steady_clock::time_point looked_;
  std::size_t counts_unlooked_ = 0;
  std::uint64_t units_unlooked_ = 0;
  bool out_of_time_ = false;
};

} // namespace trelm_chat_runner::tools
