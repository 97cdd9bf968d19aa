#pragma once
// Where the runner's tools may work: the workspace roots from "config.json", else from
// "TRELM_CHAT_WORKSPACES", else the user's "Documents" folder, else the home folder itself, else
// ".". Pure except for the one check that "Documents" is a folder; any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelm_chat::runner {

// Each entry trimmed of Unicode white space; empty entries dropped; order and duplicates kept.
std::vector<std::filesystem::path> roots_from_config(const std::vector<std::string>& entries);

// The value split at ":" like PATH; empty entries dropped, the others kept as written, in order.
std::vector<std::filesystem::path> roots_from_env(std::string_view value);

// The first rule that gives at least one root; never empty. No root is checked for existence.
std::vector<std::filesystem::path>
resolve_workspace_roots(const std::vector<std::string>& config_roots,
                        const std::optional<std::string>& env_value,
                        const std::optional<std::filesystem::path>& profile_folder);

} // namespace trelm_chat::runner
