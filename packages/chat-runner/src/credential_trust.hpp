#pragma once
// Whether the runner may trust its credential files where they lie, as ssh judges its keys: the
// folder and the files must belong to the user and be writable by nobody else, and the folder
// must not be reached through a link that another user owns. Otherwise another user could hand
// the runner a token and workspace roots of their choosing, or receive the runner's token.

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace trelm_chat_runner::files {

// Why the folder cannot be trusted: a link on its path that belongs to another user than `owner`
// or root. None when there is none (a part of the path that does not exist ends the look).
std::optional<std::string> foreign_link_on_path(const std::filesystem::path& folder, uid_t owner);

// Why the folder or file with this status (`what` names it, "folder" or "file") cannot be
// trusted: another user owns it, or its group or others may write to it. None when it can.
std::optional<std::string> untrusted_entry(const struct stat& status,
                                           const std::filesystem::path& path, const char* what,
                                           uid_t owner);

} // namespace trelm_chat_runner::files
