/*
 * Gives each distinct sorted step list one small id: ids_ maps the list to its id, and sets_
 * points back at the map's own key by id, so steps() reads a set without copying it. The
 * constructor interns the empty list first, so it always gets id 0 (kEmpty).
 */
#include "glob/glob_step_sets.hpp"

#include "keyed_hash.hpp"

#include <algorithm>
#include <iterator>

namespace trelm_chat_runner::tools {
namespace {

// A set's map entry, its key's buffer and its place in the list of sets.
constexpr std::size_t kSetOverhead = 96;

} // namespace

StepSets::StepSets(GlobWork& work) : work_(work) {
  intern({});
}

StepSetId StepSets::intern(const StepList& steps) {
  work_.steps(steps.size());
  // The offered id is the next index of sets_, and it is kept only when the list is new; a
  // repeated list gets its existing id back and adds nothing.
  const auto [found, added] = ids_.try_emplace(steps, static_cast<StepSetId>(sets_.size()));
  work_.steps(bucket_probes(ids_, steps));
  if (added) {
    sets_.push_back(&found->first);
    work_.hold(kSetOverhead + sizeof(std::uint32_t) * steps.size());
  }
  return found->second;
}

std::span<const std::uint32_t> StepSets::steps(StepSetId set) const {
  return *sets_[set];
}

std::size_t StepSets::Hash::operator()(const StepList& steps) const {
  return keyed_hash(steps);
}

// Returns only the new steps and moves `seen` to the union. With seen {1,3} and wanted {1,2}, it
// returns {2} and seen becomes the id of {1,2,3}. When nothing is new, `seen` keeps its id.
StepList StepSets::take_unseen(const StepList& wanted, StepSetId& seen) {
  const auto known = steps(seen);
  work_.steps(wanted.size() + known.size());
  StepList unseen;
  std::set_difference(wanted.begin(), wanted.end(), known.begin(), known.end(),
                      std::back_inserter(unseen));
  if (!unseen.empty()) {
    StepList both;
    std::set_union(known.begin(), known.end(), unseen.begin(), unseen.end(),
                   std::back_inserter(both));
    seen = intern(both);
  }
  return unseen;
}

} // namespace trelm_chat_runner::tools
