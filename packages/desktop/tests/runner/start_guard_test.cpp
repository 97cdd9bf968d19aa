// The start guard with real runner threads that have nowhere to connect: they retry until stopped.

#include "trelm_chat/runner/start_guard.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using trelm_chat::runner::StartGuard;
using trelm_chat_runner::RunnerHandle;

// Builds a runner with a token file that does not exist and a backoff of a flat 50 ms whatever the
// attempt number, so it retries at a short fixed interval.
RunnerHandle idle_runner() {
  trelm_chat_runner::RunnerConfig config;
  config.control_url = "ws://127.0.0.1:9/chat/runners/connect";
  config.token_path = "/nonexistent/runner-token";
  config.workspaces = {"."};
  config.platform = "linux";
  config.tuning.backoff = [](std::uint32_t) { return std::chrono::milliseconds(50); };
  return trelm_chat_runner::spawn_runner_thread(std::move(config));
}

TEST(StartGuard, OneUserAtATimeUntilReleased) {
  StartGuard guard;
  auto first = guard.claim_runner_start("user-a");
  ASSERT_TRUE(first);
  // While a claim is held, even the same user's second claim is refused.
  EXPECT_FALSE(guard.claim_runner_start("user-a"));
  EXPECT_EQ(guard.recorded_user(), "user-a");

  // Releasing clears the recorded user and lets a new claim succeed.
  guard.release_runner_start(*first);
  EXPECT_EQ(guard.recorded_user(), std::nullopt);
  EXPECT_TRUE(guard.claim_runner_start("user-a"));
}

TEST(StartGuard, AnotherUsersClaimStopsTheRunnerHeldSoFar) {
  StartGuard guard;
  auto a = guard.claim_runner_start("user-a");
  RunnerHandle runner_a = idle_runner();
  guard.attach_runner(*a, runner_a);
  // The 100 ms wait timing out shows the attached runner is still going before any competing
  // claim.
  EXPECT_FALSE(runner_a.wait_for_end(100ms));

  // Another user's claim succeeds while A holds one, stops A's runner and records B.
  auto b = guard.claim_runner_start("user-b");
  ASSERT_TRUE(b);
  EXPECT_TRUE(runner_a.wait_for_end(5s));
  EXPECT_EQ(guard.recorded_user(), "user-b");

  // A's late release touches nothing of B's.
  RunnerHandle runner_b = idle_runner();
  guard.attach_runner(*b, runner_b);
  // Releasing A's superseded claim neither clears B's record nor stops B's runner.
  guard.release_runner_start(*a);
  EXPECT_EQ(guard.recorded_user(), "user-b");
  EXPECT_FALSE(runner_b.wait_for_end(100ms));

  guard.release_runner_start(*b);
  EXPECT_TRUE(runner_b.wait_for_end(5s));
}

TEST(StartGuard, ARunnerAttachedToAReleasedClaimIsStoppedAtOnce) {
  StartGuard guard;
  auto claim = guard.claim_runner_start("user-a");
  guard.release_runner_start(*claim);
  RunnerHandle late = idle_runner();
  // Attaching to an already released claim stops the runner at once and records no user.
  guard.attach_runner(*claim, late);
  EXPECT_TRUE(late.wait_for_end(5s));
  EXPECT_EQ(guard.recorded_user(), std::nullopt);
}

} // namespace
