#pragma once
// The "runner-token" file: the long-lived runner token that the service hands out when it
// registers the runner. Linux has no portable per-user data protection, so the token is stored as
// plain text in a file only its owner can read (folder 0700, file always 0600), replaced whole
// through a temporary file and a rename. A link in the file's place is never followed. A folder or
// file that other users could change is neither read nor written, with a WARN that says why
// (target "trelm_chat_runner::credentials"); nothing else is logged. Plain synchronous calls; any
// thread (the tunnel session calls them on the runner thread).

#include "base/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trelm_chat_runner {

// The token with Unicode white space trimmed from both ends; none when the file is missing,
// unreadable, a link, larger than 64 kB, not valid UTF-8, blank, or not to be trusted: it or its
// folder belongs to another user or is writable by group or others, or the folder is reached
// through a link another user owns.
std::optional<std::string> read_runner_token(const std::filesystem::path& path);

// Creates the missing parent folders, then stores the token as the whole file. The error is the
// file system's text, or why the folder or file is not to be trusted.
base::Result<void> write_runner_token(const std::filesystem::path& path, std::string_view token);

} // namespace trelm_chat_runner
