#pragma once
// The sets of pattern steps that a glob walk carries to its places, each kept once a call: every
// place, waiting or visited, names its set by a small number, so that the many places that share a
// set (all the folders "**/*.txt" goes into, say) never each hold a copy. Each set made is counted
// as memory held and as work, and so are the sets finding one compares (as pattern steps).

#include "glob/glob_work.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace trelm_chat_runner::tools {

// Step indexes, ascending and unique; the index one past the last step means "matched".
using StepList = std::vector<std::uint32_t>;
using StepSetId = std::uint32_t;

class StepSets {
public:
  explicit StepSets(GlobWork& work);

  // The empty set.
  static constexpr StepSetId kEmpty = 0;

  // The one number of this set (ascending, unique).
  StepSetId intern(const StepList& steps);
  std::span<const std::uint32_t> steps(StepSetId set) const;

  // The steps of `wanted` not yet in `seen`; `seen` becomes the set of both.
  StepList take_unseen(const StepList& wanted, StepSetId& seen);

private:
  GlobWork& work_;
  // Keyed: a pattern's steps cannot be made to share a bucket (not noexcept, so entries keep their
  // hash; see keyed_hash.hpp).
  struct Hash {
    std::size_t operator()(const StepList& steps) const;
  };

  // Keyed by the steps themselves; a key never moves once made.
  std::unordered_map<StepList, StepSetId, Hash> ids_;
  std::vector<const StepList*> sets_;
};

} // namespace trelm_chat_runner::tools
