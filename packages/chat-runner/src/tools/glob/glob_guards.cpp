#include "glob/glob_guards.hpp"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace trelm_chat_runner::tools {
namespace {

// A folder's verdicts beside the verdicts themselves: its map entry and bucket.
constexpr std::size_t kVerdictsOverhead = 64;

// Guard indexes, ascending and unique.
using Guards = std::vector<std::size_t>;

struct Context {
  const GlobPattern& pattern;
  GlobPaths& paths;
  const std::stop_token& stop;
  GlobWork& work;
  GuardVerdicts& verdicts;
};

// The guards of `pending` whose component matches the name, each distinct component tested once.
Guards matching(const GlobPattern& pattern, const Guards& pending, const std::string& entry,
                GlobWork& work) {
  const std::u32string name = decoded_name(entry, work);
  std::vector<std::pair<std::size_t, bool>> tested; // component, result
  Guards matched;
  for (std::size_t guard : pending) {
    const std::size_t component = pattern.guards[guard].component;
    auto known = std::find_if(tested.begin(), tested.end(),
                              [&](const auto& pair) { return pair.first == component; });
    if (known == tested.end()) {
      tested.emplace_back(component, name_matches(pattern.components[component], name, work));
      known = std::prev(tested.end());
    }
    if (known->second) {
      matched.push_back(guard);
    }
  }
  return matched;
}

Guards holding_known(const Context& context, GlobFolder& folder, const Guards& wanted);

// The guards of `matched` (whose component matches the subfolder `name`) that hold through it:
// at once when they need nothing inside it, else when all their own guards hold inside it, all
// checked in one pass while the subfolder is open.
Guards holding_through(const Context& context, GlobFolder& folder, const std::string& name,
                       const Guards& matched) {
  Guards held;
  Guards inner;
  for (std::size_t guard : matched) {
    const Guards& needs = context.pattern.guards[guard].inner;
    if (needs.empty()) {
      held.push_back(guard);
    } else {
      Guards merged;
      std::set_union(inner.begin(), inner.end(), needs.begin(), needs.end(),
                     std::back_inserter(merged));
      inner = std::move(merged);
    }
  }
  if (inner.empty()) {
    return held;
  }
  GlobFolder subfolder = folder.subfolder(name, context.paths.child(folder.node(), name));
  if (subfolder.fd() < 0) {
    return held;
  }
  const Guards inside = holding_known(context, subfolder, inner);
  for (std::size_t guard : matched) {
    const Guards& needs = context.pattern.guards[guard].inner;
    if (!needs.empty() && std::includes(inside.begin(), inside.end(), needs.begin(), needs.end())) {
      held.push_back(guard);
    }
  }
  std::sort(held.begin(), held.end());
  return held;
}

// The guards of `pending` that hold at `folder`: each a folder (never a link) whose name matches
// the guard's component and inside which its own guards hold. Plain names are looked up; anything
// else is tested against one listing.
Guards holding(const Context& context, GlobFolder& folder, Guards pending) {
  std::vector<const GlobComponent*> components;
  for (std::size_t guard : pending) {
    components.push_back(&context.pattern.components[context.pattern.guards[guard].component]);
  }
  const NamedEntries entries = entries_named(folder, components, false, context.stop);
  Guards held;
  if (context.work.exceeded()) {
    return held;
  }
  for (const GlobEntry& entry : entries.list()) {
    if (pending.empty() || context.stop.stop_requested()) {
      break;
    }
    if (entry.type != EntryType::Dir || context.paths.hides(folder.node(), entry.name)) {
      continue;
    }
    const Guards matched = matching(context.pattern, pending, entry.name, context.work);
    if (matched.empty()) {
      continue;
    }
    const Guards found = holding_through(context, folder, entry.name, matched);
    Guards rest;
    std::set_difference(pending.begin(), pending.end(), found.begin(), found.end(),
                        std::back_inserter(rest));
    pending = std::move(rest);
    held.insert(held.end(), found.begin(), found.end());
  }
  std::sort(held.begin(), held.end());
  return held;
}

// The guards of `wanted` (ascending, unique) that hold at `folder`: those whose verdict there is
// known, and the others checked together and remembered. A stop, a shortage of descriptors or
// the work's ceiling cuts a check short, and what it left undecided is taken as failing; the
// call then fails, so no such verdict is ever reported.
Guards holding_known(const Context& context, GlobFolder& folder, const Guards& wanted) {
  if (folder.fd() < 0) {
    return {}; // nothing can be looked up in it
  }
  const NodeId node = folder.node();
  Guards held;
  Guards unknown;
  for (std::size_t guard : wanted) {
    const auto verdict = context.verdicts.find(node, guard);
    if (!verdict) {
      unknown.push_back(guard);
    } else if (*verdict) {
      held.push_back(guard);
    }
  }
  if (unknown.empty()) {
    return held;
  }
  const Guards found = holding(context, folder, unknown);
  for (std::size_t guard : unknown) {
    context.verdicts.add(node, guard, std::binary_search(found.begin(), found.end(), guard));
  }
  held.insert(held.end(), found.begin(), found.end());
  std::sort(held.begin(), held.end());
  return held;
}

} // namespace

std::optional<bool> GuardVerdicts::find(NodeId folder, std::size_t guard) const {
  const auto known = known_.find(folder);
  if (known == known_.end() || known->second[guard] == Verdict::Unknown) {
    return std::nullopt;
  }
  return known->second[guard] == Verdict::Holds;
}

void GuardVerdicts::add(NodeId folder, std::size_t guard, bool holds) {
  const auto [found, added] = known_.try_emplace(folder, guards_, Verdict::Unknown);
  if (added) {
    work_.hold(kVerdictsOverhead + guards_ * sizeof(Verdict));
  }
  found->second[guard] = holds ? Verdict::Holds : Verdict::Fails;
}

bool GuardCheck::holds(GlobFolder& folder, std::size_t position) {
  const std::size_t guard = pattern_.steps[position].guard;
  if (const auto known = verdicts_.find(folder.node(), guard)) {
    return *known;
  }
  Guards run;
  for (std::size_t i = position; i < pattern_.steps.size() && pattern_.steps[i].is_condition();
       ++i) {
    const GlobStep& step = pattern_.steps[i];
    if (step.kind == GlobStep::Kind::Guard) {
      run.push_back(step.guard);
    }
  }
  std::sort(run.begin(), run.end());
  run.erase(std::unique(run.begin(), run.end()), run.end());
  const Context context{pattern_, paths_, stop_, work_, verdicts_};
  const Guards held = holding_known(context, folder, run);
  return std::binary_search(held.begin(), held.end(), guard);
}

} // namespace trelm_chat_runner::tools
