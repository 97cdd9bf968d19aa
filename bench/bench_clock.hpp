#pragma once
// The clocks of the benchmarks' own checks: CPU time. The code they measure never waits, so its
// CPU time is its cost; wall time would also count the time other programs held the processor,
// which on a busy machine falls unevenly on the rounds.

#include <chrono>
#include <ctime>
#include <sched.h>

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

// Keeps the calling thread (and what it starts) on the core it runs on now. The cores of a shared
// virtual machine differ in speed by a third, and a thread moved between them mid-run would price
// one family's calls at one core's speed and the next's at another's.
inline void stay_on_this_core() {
  const int core = sched_getcpu();
  if (core < 0) {
    return;
  }
  cpu_set_t only{};
  CPU_ZERO(&only);
  CPU_SET(core, &only);
  sched_setaffinity(0, sizeof only, &only);
}

} // namespace bench_support
