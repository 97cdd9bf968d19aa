#pragma once
// Files only their owner may read: folders created 0700, files created 0600, every file written
// whole through a temporary file in the same folder and a rename, so that a crash never leaves a
// torn file behind. Plain synchronous calls; any thread.

#include "base/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trelm_chat_runner::files {

// Creates `folder` and its missing parents with mode 0700; folders that exist are left as they
// are. The error is the system's text for the step that failed.
base::Result<void> create_private_folders(const std::filesystem::path& folder);

// Replaces the file at `path` with `content`: a new file gets mode 0600, an existing one keeps
// its permission bits. The folder must exist.
base::Result<void> write_private_file(const std::filesystem::path& path, std::string_view content);

// The whole content of a regular file (links followed); none when it is missing, unreadable or
// not a regular file (a FIFO never blocks the caller).
std::optional<std::string> read_regular_file(const std::filesystem::path& path);

} // namespace trelm_chat_runner::files
