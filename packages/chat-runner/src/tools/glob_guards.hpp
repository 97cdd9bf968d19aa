#pragma once
// Whether the "name/.." guards of a pattern hold at a folder. The guards of one run of conditions
// are checked together against one listing of the folder, each name tested once against each
// distinct component; a folder inside it that their own guards need is opened, checked for all of
// them at once and closed before the next one. So a check holds at most one descriptor per level
// of nesting, whatever a folder holds, and a folder's names are looked at once per run, however
// many guards the run holds.
//
// A guard's verdict at a folder is found once a call, and kept by the folder's identity: a walk
// that comes back to a folder (climbing back from each of its children, through links back), or
// a check that looks into a folder the walk checks too, does not list it again. What is kept is a
// few bytes a folder and guard.

#include "glob_folder.hpp"
#include "glob_pattern.hpp"
#include "glob_work.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <vector>

namespace trelm_chat_runner::tools {

// The verdicts of one call, by folder and guard index.
class GuardVerdicts {
public:
  explicit GuardVerdicts(std::size_t guards) : guards_(guards) {}

  std::optional<bool> find(const FolderId& folder, std::size_t guard) const;
  void add(const FolderId& folder, std::size_t guard, bool holds);

private:
  enum class Verdict : std::uint8_t { Unknown, Holds, Fails };

  std::size_t guards_;
  std::unordered_map<FolderId, std::vector<Verdict>, FolderIdHash> known_;
};

// The checks of one call.
class GuardCheck {
public:
  // Nothing inside `off_limits` counts.
  GuardCheck(const GlobPattern& pattern, const std::optional<std::filesystem::path>& off_limits,
             const std::stop_token& stop, GlobWork& work)
      : pattern_(pattern), off_limits_(off_limits), stop_(stop), work_(work),
        verdicts_(pattern.guards.size()) {}

  // Whether the guard of the Guard step at `position` holds at `folder`, whose path is `full`.
  // The first time there, the guards of the steps from there to the end of its run are checked
  // with it.
  bool holds(GlobFolder& folder, const std::filesystem::path& full, std::size_t position);

private:
  const GlobPattern& pattern_;
  const std::optional<std::filesystem::path>& off_limits_;
  const std::stop_token& stop_;
  GlobWork& work_;
  GuardVerdicts verdicts_;
};

} // namespace trelm_chat_runner::tools
