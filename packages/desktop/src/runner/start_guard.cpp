/*
 * Serializes runner starts across the process. It keeps one current claim, identified by an
 * increasing ticket and a user id, plus the runner handle attached to it, all under one mutex. A
 * new claim for a different user replaces the current one and stops its runner; a claim for the
 * current user is refused. Handles are stopped outside the lock. Attach or release with a stale
 * ticket leaves the current state alone.
 */
#include "trelm_chat/runner/start_guard.hpp"

#include <utility>

namespace trelm_chat::runner {

std::optional<StartClaim> StartGuard::claim_runner_start(std::string_view user_id) {
  trelm_chat_runner::RunnerHandle replaced;
  StartClaim claim;
  {
    std::lock_guard lock(mutex_);
    if (current_ && current_->user_id == user_id) {
      return std::nullopt;
    }
    replaced = std::exchange(runner_, {});
    current_ = StartClaim{.ticket = ++last_ticket_, .user_id = std::string(user_id)};
    claim = *current_;
  }
  if (replaced.valid()) {
    replaced.stop();
  }
  return claim;
}

void StartGuard::attach_runner(const StartClaim& claim,
                               const trelm_chat_runner::RunnerHandle& runner) {
  {
    std::lock_guard lock(mutex_);
    if (current_ && current_->ticket == claim.ticket) {
      runner_ = runner;
      return;
    }
  }
  if (runner.valid()) {
    runner.stop();
  }
}

void StartGuard::release_runner_start(const StartClaim& claim) {
  trelm_chat_runner::RunnerHandle released;
  {
    std::lock_guard lock(mutex_);
    if (!current_ || current_->ticket != claim.ticket) {
      return;
    }
    current_.reset();
    released = std::exchange(runner_, {});
  }
  if (released.valid()) {
    released.stop();
  }
}

std::optional<std::string> StartGuard::recorded_user() const {
  std::lock_guard lock(mutex_);
  if (!current_) {
    return std::nullopt;
  }
  return current_->user_id;
}

StartGuard& process_start_guard() {
  static StartGuard guard;
  return guard;
}

} // namespace trelm_chat::runner
