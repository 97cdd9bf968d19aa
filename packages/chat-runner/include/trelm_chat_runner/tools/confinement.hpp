#pragma once
// Confines the service's relative paths to the workspace roots. Nothing is cached: every call asks
// the file system afresh. Pure functions of the file system; any thread may call them.

#include "base/result.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace trelm_chat_runner::tools {

// The confined path of a tool's relative path: the canonical form of an existing entry, or, for
// an entry that does not exist yet, the canonical form of its folder joined with its final name.
// Errors: "absolute paths are not allowed: {}", "path is a symlink that escapes the workspace:
// {}", "path escapes the workspace: {}", each with the text unchanged. Both "/" and "\" separate
// components of the text, but for names the tools list: a part between two "/" that names an
// entry whole is that entry, and a component holding U+FFFD that names no entry is the one entry
// whose name has bytes that are no UTF-8 there. Nothing inside `off_limits` (see off_limits_form)
// lies in any root.
base::Result<std::filesystem::path>
resolve_in_workspace(const std::vector<std::filesystem::path>& roots, std::string_view relative,
                     const std::optional<std::filesystem::path>& off_limits = std::nullopt);

// The runner's own configuration folder as the tools compare paths with it: its canonical path,
// or while it does not exist, its absolute form with the part that exists resolved. None for
// the empty path. A workspace root that contains the folder (the home folder, say) never gives
// the tools a way into it.
std::optional<std::filesystem::path> off_limits_form(const std::filesystem::path& folder);

// The canonical forms of the roots that can be canonicalised, in order (duplicates stay).
std::vector<std::filesystem::path> canonical_roots(const std::vector<std::filesystem::path>& roots);

// The first root of the list inside which the path lies (whole components compared).
std::optional<std::filesystem::path>
root_of(const std::vector<std::filesystem::path>& canonical_roots,
        const std::filesystem::path& path);

// True when `root`'s components are a leading run of `path`'s components.
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& root);

} // namespace trelm_chat_runner::tools
