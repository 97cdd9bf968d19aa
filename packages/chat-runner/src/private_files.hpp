#pragma once
// The runner's credential files: folders created 0700, files always 0600, every file written
// whole through a temporary file in the same folder and a rename, so that a crash never leaves a
// torn file behind. A link in the file's place is never followed: reading refuses it, writing
// replaces the link itself. A folder or file that other users could change (credential_trust.hpp)
// is neither read nor written: a WARN (target "trelm_chat_runner::credentials") gives the reason.
// Plain synchronous calls; any thread.

#include "base/result.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trelm_chat_runner::files {

// Creates `folder` and its missing parents with mode 0700; folders that exist are left as they
// are. The error is the system's text for the step that failed.
base::Result<void> create_private_folders(const std::filesystem::path& folder);

// Replaces the file at `path` with `content`, in a file of mode 0600 whatever was there before.
// The folder must exist. The error is the system's text, or why the folder or file cannot be
// trusted.
base::Result<void> write_private_file(const std::filesystem::path& path, std::string_view content);

// The largest credential file that is read: a token or a configuration is far smaller, and a
// file of gigabytes must cost nothing.
inline constexpr std::size_t kPrivateFileMax = std::size_t{64} * 1024;

// The whole content of a regular file of at most kPrivateFileMax bytes; none when it is missing,
// unreadable, a link, not a regular file (a FIFO never blocks the caller), larger, or not to be
// trusted.
std::optional<std::string> read_private_file(const std::filesystem::path& path);

} // namespace trelm_chat_runner::files
