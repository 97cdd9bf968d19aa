#pragma once
// The process-wide runner start guard: the user id of the last runner start, so that one user is
// provisioned at most once at a time, and the runner started for it. A claim for another user
// stops the runner held so far (a runner never goes on under another member), and releasing a
// claim, on a failed run or at the end of the session that made it, stops its runner too.
//
// Every member function may be called from any thread; the lock is never held across a wait.

#include "trelm_chat_runner/runner_thread.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace trelm_chat::runner {

// One successful claim. Releasing an older claim never touches a newer one.
struct StartClaim {
  std::uint64_t ticket = 0;
  std::string user_id;

  bool operator==(const StartClaim&) const = default;
};

class StartGuard {
public:
  StartGuard() = default;
  StartGuard(const StartGuard&) = delete;
  StartGuard& operator=(const StartGuard&) = delete;

  // None when `user_id` is recorded already (byte for byte). Otherwise records it, stopping the
  // runner of the claim it replaces, and gives the new claim.
  std::optional<StartClaim> claim_runner_start(std::string_view user_id);

  // Keeps `runner` as the runner started under `claim`; stops it at once when the claim has been
  // released or replaced meanwhile.
  void attach_runner(const StartClaim& claim, const trelm_chat_runner::RunnerHandle& runner);

  // When `claim` is still the current one: stops its runner, if any, and clears the record.
  void release_runner_start(const StartClaim& claim);

  // The recorded user id.
  std::optional<std::string> recorded_user() const;

private:
  mutable std::mutex mutex_;
  std::optional<StartClaim> current_;
  trelm_chat_runner::RunnerHandle runner_;
  std::uint64_t last_ticket_ = 0;
};

// The guard of this process; it lives as long as the process.
StartGuard& process_start_guard();

} // namespace trelm_chat::runner
