#pragma once
// Whole-buffer reads and writes on a file descriptor.

#include <cerrno>
#include <cstddef>
#include <string>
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

// Reads until the end of the file or until `limit` bytes are held, whichever comes first, into
// `out` (replaced). Returns 0 or an errno value. Read one byte past a size limit to tell a file
// that reaches it from one that goes beyond.
inline int read_up_to(int fd, std::size_t limit, std::string& out) {
  out.assign(limit, '\0');
  std::size_t filled = 0;
  while (filled < limit) {
    const ssize_t got = ::read(fd, out.data() + filled, limit - filled);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      out.clear();
      return errno;
    }
    if (got == 0) {
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  out.resize(filled);
  return 0;
}

} // namespace trelm_chat_runner
