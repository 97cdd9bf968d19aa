#pragma once
// "fs.glob": the pattern (glob_pattern.hpp) matched under every workspace root. The walk starts at
// each root's descriptor, opens every folder below it without following links and so never
// leaves the root. It visits each place once, in depth-first order of names, with the set of
// pattern steps still possible there, so each path is reported once and the cost grows with the
// tree and the pattern's length, never with the number of ways a path matches.

#include "base/result.hpp"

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
// failed". Errors: "glob pattern must be relative to the workspace", "invalid glob pattern: {}".
base::Result<GlobMatches> glob_workspaces(const std::vector<std::filesystem::path>& workspaces,
                                          std::string_view pattern,
                                          const std::optional<std::filesystem::path>& off_limits,
                                          const std::stop_token& stop);

} // namespace trelm_chat_runner::tools
