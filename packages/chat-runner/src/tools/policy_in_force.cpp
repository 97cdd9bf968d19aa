/*
 * Ties a runner policy to the memory share that pays for it. policy_bytes measures what a policy
 * owns, admit_policy turns that size into a share taken from a ceiling or an error text, and
 * hold_policy keeps the policy and share together. When the last holder goes, the bytes go back
 * through give_back_freed_memory.
 */
#include "trelm_chat_runner/tools/policy_in_force.hpp"

#include "base/json_record.hpp"
#include "base/json_value_cost.hpp"
#include "freed_memory.hpp"

#include <string>
#include <utility>

namespace trelm_chat_runner::tools {
namespace {

// The policy and its share, freed in that order: the ceiling never shows room that is still in
// use.
struct HeldPolicy {
  MemoryShare held;
  tunnel::RunnerPolicy policy;
};

} // namespace

PolicyInForce hold_policy(tunnel::RunnerPolicy policy, MemoryShare held) {
  std::shared_ptr<HeldPolicy> holder(new HeldPolicy{std::move(held), std::move(policy)},
                                     [](HeldPolicy* gone) {
                                       // The size is read before the delete, since the holder is
                                       // gone after it, and the freed memory is given back only
                                       // once the policy and share are both freed.
                                       const std::size_t bytes = gone->held.bytes();
                                       delete gone; // NOLINT(cppcoreguidelines-owning-memory)
                                       give_back_freed_memory(bytes);
                                     });
  return {holder, &holder->policy};
}

std::size_t policy_bytes(const tunnel::RunnerPolicy& policy) {
  const auto& allowlist = policy.shell_allowlist;
  std::size_t bytes =
      base::json::owned_bytes(policy.shell_mode) + base::json::owned_bytes(policy.fs_write_mode);
  // The allowlist's buffer is counted by capacity, not size: capacity 4 adds allocation_bytes(4 *
  // sizeof(std::string)); an empty buffer adds nothing.
  if (allowlist.capacity() > 0) {
    bytes += base::json::allocation_bytes(allowlist.capacity() * sizeof(std::string));
  }
  for (const auto& entry : allowlist) {
    bytes += base::json::owned_bytes(entry);
  }
  return bytes;
}

base::Result<MemoryShare> admit_policy(const std::shared_ptr<MemoryCeiling>& ceiling,
                                       std::size_t bytes) {
  // An oversized policy is refused before the ceiling is touched.
  if (bytes > kPolicyMemoryBound) {
    return base::Err{"the policy would hold " + std::to_string(bytes) + " bytes, more than the " +
                     std::to_string(kPolicyMemoryBound) + " a policy may hold"};
  }
  MemoryShare share(ceiling);
  // Sizes up to kAlwaysTakenBytes are taken even past the ceiling; larger ones must fit or fail
  // with the ceiling's text.
  if (bytes <= kAlwaysTakenBytes) {
    share.grow_anyway(bytes);
  } else if (!share.grow(bytes)) {
    return base::Err{ceiling->exceeded_text()};
  }
  return share;
}

} // namespace trelm_chat_runner::tools
