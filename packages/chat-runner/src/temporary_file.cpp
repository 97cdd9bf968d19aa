/*
 * Makes an empty file under a random name in a given folder, trying a new name only while the last
 * one was taken.
 */
#include "temporary_file.hpp"

#include "base/uuid.hpp"

#include <cerrno>
#include <fcntl.h>

namespace trelm_chat_runner {

base::Result<std::pair<std::string, base::UniqueFd>, int> create_temporary(int folder,
                                                                           mode_t mode) {
  constexpr int kAttempts = 8;
  int error = EEXIST;
  // The loop ends at the first error other than EEXIST, or after eight taken names, and that last
  // errno is what is returned.
  for (int attempt = 0; attempt < kAttempts && error == EEXIST; ++attempt) {
    std::string random = base::Uuid::generate_v4().to_string();
    std::erase(random, '-');
    std::string name = ".trelm-write-" + random.substr(0, 16);
    base::UniqueFd file(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file.valid()) {
      return std::pair{std::move(name), std::move(file)};
    }
    error = errno;
  }
  return base::Err{error};
}

} // namespace trelm_chat_runner
