#pragma once
// The clocks of the benchmarks' own checks: CPU time. The code they measure never waits, so its
// CPU time is its cost; wall time would also count the time other programs held the processor,
// which on a busy machine falls unevenly on the rounds.

#include <chrono>
#include <ctime>

namespace bench_support {

template <clockid_t Id> struct CpuClock {
  using rep = std::chrono::nanoseconds::rep;
  using period = std::chrono::nanoseconds::period;
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<CpuClock>;
  static constexpr bool is_steady = true;

  static time_point now() noexcept {
    timespec ts{};
    clock_gettime(Id, &ts);
    return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
  }
};

// The calling thread's: for code that runs on that one thread.
using ThreadCpuClock = CpuClock<CLOCK_THREAD_CPUTIME_ID>;
// The whole process's: for code that runs on a pool's thread while the calling thread waits.
using ProcessCpuClock = CpuClock<CLOCK_PROCESS_CPUTIME_ID>;

} // namespace bench_support
