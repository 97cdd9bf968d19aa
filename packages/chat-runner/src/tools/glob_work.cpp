/*
 * Reads the calling thread's processor time, and rechecks the walk's time limit.
 */
#include "glob_work.hpp"

#include <ctime>

namespace trelm_chat_runner::tools {

std::chrono::nanoseconds thread_processor_time() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void GlobWork::look_at_the_clock() {
  counts_unlooked_ = 0;
  units_unlooked_ = 0;
  // Once set, out_of_time_ stays set; later looks never clear it.
  out_of_time_ = out_of_time_ || backstop_.clock() - started_ > backstop_.limit;
}

} // namespace trelm_chat_runner::tools
