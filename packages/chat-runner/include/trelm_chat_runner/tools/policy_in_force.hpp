#pragma once
// The runner policy in force: one immutable value that every call reads without copying it,
// replaced whole by each readable "policy" message. What it holds is drawn from the runner's
// memory ceiling for as long as anyone keeps it (the mirror, or a call still reading the policy it
// found), within a bound of its own, so that a policy never leaves the calls without room. Any
// thread may use these.

#include "base/result.hpp"
#include "trelm_chat_runner/tools/memory_ceiling.hpp"
#include "trelm_chat_runner/tunnel/messages.hpp"

#include <cstddef>
#include <memory>

namespace trelm_chat_runner::tools {

using PolicyInForce = std::shared_ptr<const tunnel::RunnerPolicy>;

// The most a policy may hold of the runner's memory ceiling, while it is built and once built: the
// calls keep the rest.
inline constexpr std::size_t kPolicyMemoryBound = kRunnerMemoryCeiling / 4;

// The policy, keeping `held`, its share of the ceiling, until the last holder lets it go; what it
// held goes back to the system then.
PolicyInForce hold_policy(tunnel::RunnerPolicy policy, MemoryShare held = {});

// What a built policy holds: its texts and the allow-list's buffer.
std::size_t policy_bytes(const tunnel::RunnerPolicy& policy);

// A share of `ceiling` for a policy that holds at most `bytes` while it is built, or why there is
// none: it would pass its bound, or the ceiling has no room for it beside what is held already
// (the policy in force included). A small policy is taken whatever the ceiling holds.
base::Result<MemoryShare> admit_policy(const std::shared_ptr<MemoryCeiling>& ceiling,
                                       std::size_t bytes);

} // namespace trelm_chat_runner::tools
