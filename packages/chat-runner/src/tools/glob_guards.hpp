#pragma once
// Whether the "name/.." guards of a pattern hold at a folder. The guards of one run of conditions
// are checked together against one listing of the folder, each name tested once against each
// distinct component; a folder inside it that their own guards need is opened, checked for all of
// them at once and closed before the next one. So a check holds at most one descriptor per level
// of nesting, whatever a folder holds, and a folder's names are looked at once per run, however
// many guards the run holds.

#include "glob_folder.hpp"
#include "glob_pattern.hpp"
#include "glob_work.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <unordered_map>

namespace trelm_chat_runner::tools {

class GuardCheck {
public:
  // `full` is the folder's path; nothing inside `off_limits` counts.
  GuardCheck(const GlobPattern& pattern, GlobFolder& folder, std::filesystem::path full,
             const std::optional<std::filesystem::path>& off_limits, const std::stop_token& stop,
             GlobWork& work)
      : pattern_(pattern), folder_(folder), full_(std::move(full)), off_limits_(off_limits),
        stop_(stop), work_(work) {}

  // Whether the guard of the Guard step at `position` holds here. The first time, the guards of
  // the steps from there to the end of its run are checked with it.
  bool holds(std::size_t position);

private:
  const GlobPattern& pattern_;
  GlobFolder& folder_;
  std::filesystem::path full_;
  const std::optional<std::filesystem::path>& off_limits_;
  const std::stop_token& stop_;
  GlobWork& work_;
  std::unordered_map<std::size_t, bool> known_; // by guard index
};

} // namespace trelm_chat_runner::tools
