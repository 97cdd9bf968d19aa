#pragma once
// "fs.glob": the pattern (glob_pattern.hpp) matched under every workspace root. The walk starts at
// each root's descriptor and opens every folder below it from a folder already open, one component
// at a time without following links (glob_descriptors.hpp), so it never leaves the root; a link is
// followed from the folder that holds it (glob_links.hpp), and only to a place inside the root.
//
// One rule for what is reported: every match under the canonical path of what it names, once,
// and only when that lies inside the root (the root itself as ""). So a link to another place in
// the root reports that place, and a folder mounted at two paths is reported under both; a final
// "**" stands for the folders below the place (never the place itself), and one of them that is
// the root through a link reports ""; a ".." reports the canonical parent, never the root's
// parent. One exception: ".." right after a name climbs back only out of a folder of that name,
// never out of a link so named ("link/.." finds nothing).
//
// The walk visits each place with the set of pattern steps still possible there, so the cost
// grows with the tree and the pattern's length, never with the number of ways a path matches; a
// place is known by its canonical path (glob_paths.hpp), and one reached again (through a link,
// by climbing back, or below a folder walked again for other steps) is only walked for steps not
// yet taken there; a folder that is one of the folders it lies in (a mount inside itself) is not
// walked into again. A "name/.." verdict is found once a folder. Places below a folder share its
// path, and places share their step sets (glob_step_sets.hpp). Plain names are looked up directly,
// so a folder that can be entered but not read still yields the entries a pattern names. Each
// folder is listed at most once a visit, a stop request is looked at for every entry, and the
// call's work and memory are counted against one budget (glob_work.hpp) through the one layer
// that makes every file-system call (glob_fs.hpp).
//
// A few descriptors are open at once, whatever a folder holds: the root's, the place's, a few kept
// to open nearby folders from (given up whenever descriptors run short), and one per level of a
// "name/.." check (glob_guards.hpp); a listing is read whole and closed. A folder that cannot be
// read is skipped, but one that cannot be opened for want of descriptors fails the call: its
// matches would be missing from the answer.

#include "base/result.hpp"
#include "glob/glob_fs.hpp"
#include "glob/glob_work.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace trelm_chat_runner::tools {

struct GlobMatches {
  nlohmann::json matches = nlohmann::json::array();
  bool truncated = false;
};

// The whole tool: matches under every canonical workspace root, relative to the root that holds
// them, at most FS_GLOB_MAX_MATCHES. Nothing inside `off_limits` (off_limits_form of the runner's
// own folder) is entered or reported. A stop request ends the walk early with "background task
// failed". Errors: "glob pattern must be relative to the workspace", "glob pattern exceeds the
// 65536-byte limit", "invalid glob pattern: {}", "glob search stopped: {}" (the system's text
// when the process has no descriptor left, or the budget of glob_work.hpp that the call passed:
// its work, its memory, or its thread's processor time).
base::Result<GlobMatches> glob_workspaces(const std::vector<std::filesystem::path>& workspaces,
                                          std::string_view pattern,
                                          const std::optional<std::filesystem::path>& off_limits,
                                          const std::stop_token& stop);

// The same within the budget of `work`, which counts what the call does, also when it fails.
base::Result<GlobMatches> glob_workspaces(const std::vector<std::filesystem::path>& workspaces,
                                          std::string_view pattern,
                                          const std::optional<std::filesystem::path>& off_limits,
                                          const std::stop_token& stop, GlobWork& work);

// The same, making every file-system call of the walk through `system`.
base::Result<GlobMatches> glob_workspaces(const std::vector<std::filesystem::path>& workspaces,
                                          std::string_view pattern,
                                          const std::optional<std::filesystem::path>& off_limits,
                                          const std::stop_token& stop, GlobWork& work,
                                          GlobFs& system);

} // namespace trelm_chat_runner::tools
