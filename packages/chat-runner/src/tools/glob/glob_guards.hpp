#pragma once
// Whether the "name/.." guards of a pattern hold at a folder. The guards of one run of conditions
// are checked together against one listing of the folder, each name tested once against each
// distinct component; a folder inside it that their own guards need is opened, checked for all of
// them at once and closed before the next one. So a check holds at most one descriptor per level
// of nesting, whatever a folder holds, and a folder's names are looked at once per run, however
// many guards the run holds.
//
// A guard's verdict at a folder is found once a call, and kept by the folder's canonical path: a
// walk that comes back to a folder (climbing back from each of its children, through links back),
// or a check that looks into a folder the walk checks too, does not list it again. What is kept is
// a few bytes a folder and guard, counted as memory held.

#include "glob/glob_folder.hpp"
#include "glob/glob_paths.hpp"
#include "glob/glob_pattern.hpp"
#include "glob/glob_work.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <vector>

namespace trelm_chat_runner::tools {

// The verdicts of one call, by folder and guard index.
class GuardVerdicts {
public:
  GuardVerdicts(std::size_t guards, GlobWork& work) : guards_(guards), work_(work) {}

  std::optional<bool> find(NodeId folder, std::size_t guard) const;
  void add(NodeId folder, std::size_t guard, bool holds);

private:
  enum class Verdict : std::uint8_t { Unknown, Holds, Fails };

  std::size_t guards_;
  GlobWork& work_;
  std::unordered_map<NodeId, std::vector<Verdict>> known_;
};

// The checks of one call.
class GuardCheck {
public:
  // Nothing that `paths` hides counts.
  GuardCheck(const GlobPattern& pattern, GlobPaths& paths, const std::stop_token& stop,
             GlobWork& work)
      : pattern_(pattern), paths_(paths), stop_(stop), work_(work),
        verdicts_(pattern.guards.size(), work) {}

  // Whether the guard of the Guard step at `position` holds at `folder`. The first time there,
  // the guards of the steps from there to the end of its run are checked with it.
  bool holds(GlobFolder& folder, std::size_t position);

private:
  const GlobPattern& pattern_;
  GlobPaths& paths_;
  const std::stop_token& stop_;
  GlobWork& work_;
  GuardVerdicts verdicts_;
};

} // namespace trelm_chat_runner::tools
