/*
 * Thin system-backed wrappers over single Linux calls, used by path resolution: opening, stat and
 * link reading never follow a final link, so the resolver meets each link itself, and failures
 * come back as the system gives them.
 */
#include "paths/resolution_fs.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace trelm_chat_runner::tools {

int ResolutionFs::open_folder(int dir, const char* name) {
  return ::openat(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int ResolutionFs::stat_at(int dir, const char* name, struct stat& info) {
  return ::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW);
}

std::size_t ResolutionFs::folder_size(int fd) {
  struct stat info {};
  // A failed fstat or a negative size reads as 0, the "cannot say" answer.
  if (::fstat(fd, &info) != 0 || info.st_size < 0) {
    return 0;
  }
  return static_cast<std::size_t>(info.st_size);
}

bool ResolutionFs::is_process_files(int fd) {
  struct statfs info {};
  // A failed fstatfs counts as not the process file system.
  return ::fstatfs(fd, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

ssize_t ResolutionFs::read_link(int dir, const char* name, char* buffer, std::size_t size) {
  return ::readlinkat(dir, name, buffer, size);
}

} // namespace trelm_chat_runner::tools
