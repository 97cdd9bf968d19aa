#pragma once
// A new, empty file beside the one it will replace, for writing whole and renaming into place.

#include "base/result.hpp"
#include "base/unique_fd.hpp"

#include <string>
#include <sys/types.h>
#include <utility>

namespace trelm_chat_runner {

// Creates a file of a fresh random name (".trelm-write-" and 16 hexadecimal digits) in the folder
// `folder` (a descriptor), exclusively and never through a link, with `mode` (narrowed by the
// umask). Its name is short and independent of the target's, so that every name the file system
// allows can be written. The error is an errno value.
base::Result<std::pair<std::string, base::UniqueFd>, int> create_temporary(int folder, mode_t mode);

} // namespace trelm_chat_runner
