#pragma once
// Use of a confined path without trusting the path text a second time. Between the resolution and
// the use, a folder or the final entry may be swapped for a symbolic link; so the walk goes from
// the root's descriptor one component at a time with O_NOFOLLOW, and the final entry is opened
// relative to its folder's descriptor, never by its full path.

#include "base/result.hpp"
#include "base/unique_fd.hpp"
#include "budget/file_tool_work.hpp"
#include "trelm_chat_runner/tools/confinement.hpp"

#include <dirent.h>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace trelm_chat_runner::tools {

// A resolved path together with the canonical root that holds it.
struct ConfinedPath {
  std::filesystem::path root;
  std::filesystem::path full;

  // The components of `full` below `root` (empty for the root itself).
  std::vector<std::string> components() const;
};

// resolve_in_workspace, keeping the root.
base::Result<ConfinedPath> resolve_confined(const std::vector<std::filesystem::path>& roots,
                                            std::string_view relative,
                                            const ResolveOptions& options = {});
// The same, counting against the call's `work` (its options' memory and allocations unused).
base::Result<ConfinedPath> resolve_confined(const std::vector<std::filesystem::path>& roots,
                                            std::string_view relative,
                                            const ResolveOptions& options, FileToolWork& work);

// The folder that holds the final entry, opened by walking from the root without following
// links, and the final entry's name (empty when the target is the root itself). The error is an
// errno value.
struct ConfinedLocation {
  base::UniqueFd folder;
  std::string name;
};
base::Result<ConfinedLocation, int> locate(const ConfinedPath& path);

// Opens a folder below `root_fd` by its components, never following a link (O_PATH descriptor).
base::Result<base::UniqueFd, int> open_folder_beneath(int root_fd,
                                                      const std::vector<std::string>& components);

// Opens the folder `relative` ("/"-separated, "" for the root itself) below `root_fd`, never
// through a link and never above the root, as an O_PATH descriptor: entries can be looked up in
// it (and read through openat(fd, ".", O_RDONLY)) while search permission alone is granted. The
// error is an errno value.
base::Result<base::UniqueFd, int> open_folder_path_beneath(int root_fd,
                                                           const std::string& relative);

// Opens the final entry relative to its folder with O_NOFOLLOW added to `flags`; for the root
// itself ("" name) the folder is reopened.
base::Result<base::UniqueFd, int> open_final(const ConfinedLocation& location, int flags,
                                             unsigned mode = 0);

// What a folder entry is, never looking through a link.
enum class EntryType { Dir, Link, Other };

EntryType type_of(mode_t mode);

// The type of an entry as a listing gives it; none when the listing does not say.
std::optional<EntryType> listed_type(const dirent64& entry);

// The type of an entry read from `folder`: as the listing gives it, else from the entry itself;
// a type that cannot be read is neither folder nor link.
EntryType entry_type(int folder, const dirent64& entry);

} // namespace trelm_chat_runner::tools
