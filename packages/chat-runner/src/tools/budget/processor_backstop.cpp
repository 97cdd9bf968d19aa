/*
 * Bounds a piece of work's processor time: the thread's clock is read at started_ and again at
 * each look, and out_of_time_ is set once the difference passes the limit.
 */
#include "budget/processor_backstop.hpp"

#include "base/duration_text.hpp"

#include <ctime>

namespace trelm_chat_runner::tools {

std::chrono::nanoseconds thread_processor_time() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

ProcessorBackstop::ProcessorBackstop(Backstop backstop)
    : backstop_(std::move(backstop)), started_(backstop_.clock()), looked_(backstop_.wall_clock()) {
}

void ProcessorBackstop::restart() {
  // Like look, restart clears the unlooked counts and resets looked_, so the next look is spaced
  // from now.
  counts_unlooked_ = 0;
  units_unlooked_ = 0;
  looked_ = backstop_.wall_clock();
  started_ = backstop_.clock();
}

void ProcessorBackstop::look_if_time_passed() {
  if (backstop_.wall_clock() - looked_ >= kTimeBetweenLooks) {
    look();
  }
}

void ProcessorBackstop::look() {
  counts_unlooked_ = 0;
  units_unlooked_ = 0;
  looked_ = backstop_.wall_clock();
  // Once set, out_of_time_ stays set, even across restart.
  out_of_time_ = out_of_time_ || backstop_.clock() - started_ > backstop_.limit;
}

std::string ProcessorBackstop::exceeded_text() const {
  return "more than " +
         base::duration_text(
             std::chrono::duration_cast<std::chrono::milliseconds>(backstop_.limit)) +
         " of processor time";
}

} // namespace trelm_chat_runner::tools
