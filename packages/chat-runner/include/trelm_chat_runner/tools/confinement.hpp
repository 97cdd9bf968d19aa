#pragma once
// Confines the service's relative paths to the workspace roots. Nothing is cached: every call asks
// the file system afresh. Any thread may call them; they take no lock.

#include "base/result.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace trelm_chat_runner::tools {

// The longest path text taken: far beyond any path the system can use (a text with ".." parts
// may be longer than the path it names), short enough that any text is resolved at once.
inline constexpr std::size_t kMaxPathBytes = 65536;

// What a path is resolved for: a name holding U+FFFD stands for an entry whose name is no UTF-8
// only when reading; a write never lands on a file other than the one its text names.
enum class PathUse { Read, Write };

class AllocationAccount;
class MemoryShare;

struct ResolveOptions {
  // The runner's own folder (see off_limits_form): nothing inside it lies in any root.
  std::optional<std::filesystem::path> off_limits;
  PathUse use = PathUse::Read;
  // Ends the work early ("background task failed").
  std::stop_token stop;
  // The call's share of the runner's memory ceiling, which what the resolution holds is drawn
  // from, and the account of what its thread allocates for the call; none: neither.
  MemoryShare* memory = nullptr;
  AllocationAccount* allocations = nullptr;
};

// The confined path of a tool's relative path: the canonical form of an existing entry, or, for
// an entry that does not exist yet, the canonical form of its folder joined with its final name.
// Errors: "absolute paths are not allowed: {}", "path exceeds the 65536-byte limit", "path is a
// symlink that escapes the workspace: {}", "path escapes the workspace: {}", and for a write
// "cannot write a path holding U+FFFD ...: {}", each with the text (cut past 4096 bytes). Both "/"
// and "\" separate components of the text, but names read back as the tools list them: a part
// between two "/" that names an entry whole is that entry, and, when reading, a component holding
// U+FFFD that names no entry is the one entry whose name has bytes that are no UTF-8 there.
// Nothing inside `off_limits` lies in any root. Canonical forms are found one component at a
// time from open folders (so a path may be longer than the system takes whole), in time linear in
// the text and the links met, within a bound per call: past it, "path resolution stopped: more
// than 500000 path components" (or "... bytes held", "... bytes held by the runner's tool calls",
// "... of processor time"). It works on the file system, so call it off the session's threads and
// with no lock held.
base::Result<std::filesystem::path>
resolve_in_workspace(const std::vector<std::filesystem::path>& roots, std::string_view relative,
                     const ResolveOptions& options = {});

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
