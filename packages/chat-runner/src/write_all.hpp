#pragma once
// Writes a whole buffer to a file descriptor.

#include <cerrno>
#include <string_view>
#include <unistd.h>

namespace trelm_chat_runner {

// Writes every byte, retrying short writes and interruptions. Returns 0 or an errno value.
inline int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

} // namespace trelm_chat_runner
