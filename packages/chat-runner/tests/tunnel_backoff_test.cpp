#include "trelm_chat_runner/tunnel/backoff.hpp"
#include "trelm_chat_runner/tunnel/run_loop.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace std::chrono;
using trelm_chat_runner::tunnel::backoff_delay;
using trelm_chat_runner::tunnel::next_attempt;
using trelm_chat_runner::tunnel::SessionOutcome;

system_clock::time_point at_sub_second(nanoseconds part) {
  return system_clock::time_point(
      duration_cast<system_clock::duration>(hours(24 * 365 * 56) + part));
}

TEST(Backoff, StaysWithinTheBaseAndAQuarterOfIt) {
  struct Case {
    std::uint32_t attempt;
    std::int64_t base_ms;
  };
  const Case cases[] = {{0, 1000},
                        {1, 1000},
                        {2, 2000},
                        {3, 4000},
                        {4, 8000},
                        {5, 16000},
                        {6, 32000},
                        {7, 60000},
                        {8, 60000},
                        {1000, 60000},
                        {std::numeric_limits<std::uint32_t>::max(), 60000}};
  for (const auto& c : cases) {
    // No jitter at a whole second; the most at the top of the modulus.
    EXPECT_EQ(backoff_delay(c.attempt, at_sub_second(0ns)).count(), c.base_ms) << c.attempt;
    auto modulus = c.base_ms / 4 + 1;
    EXPECT_EQ(backoff_delay(c.attempt, at_sub_second(nanoseconds(modulus - 1))).count(),
              c.base_ms + c.base_ms / 4)
        << c.attempt;
    auto now = backoff_delay(c.attempt).count();
    EXPECT_GE(now, c.base_ms);
    EXPECT_LE(now, c.base_ms + c.base_ms / 4);
  }
}

TEST(Backoff, TakesTheJitterFromTheSubSecondPart) {
  EXPECT_EQ(backoff_delay(1, at_sub_second(123456789ns)), 1180ms);
  EXPECT_EQ(backoff_delay(3, at_sub_second(123456789ns)), 4456ms);
  // A clock before the epoch gives no jitter.
  EXPECT_EQ(backoff_delay(3, system_clock::time_point(-seconds(5) - 123456789ns)), 4000ms);
}

TEST(Backoff, CountsFailuresInARowAndRestartsAfterAnAcceptedSession) {
  struct Case {
    std::uint32_t before;
    SessionOutcome outcome;
    std::uint32_t after;
  };
  const auto max = std::numeric_limits<std::uint32_t>::max();
  const Case cases[] = {
      {0, SessionOutcome::Failed, 1},     {1, SessionOutcome::Failed, 2},
      {6, SessionOutcome::Failed, 7},     {9, SessionOutcome::Ended, 1},
      {0, SessionOutcome::Ended, 1},      {max - 1, SessionOutcome::Failed, max},
      {max, SessionOutcome::Failed, max},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(next_attempt(c.before, c.outcome), c.after) << c.before;
  }
}

} // namespace
