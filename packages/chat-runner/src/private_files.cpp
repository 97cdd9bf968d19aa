/*
 * Every step after the folder check works through the opened folder's descriptor: the file is
 * examined, created, renamed and opened by name relative to it, so the path is not resolved again.
 * Writing checks any existing non-link entry, then fills a fresh temporary file, sets it to 0600,
 * writes, flushes, closes and renames it over the name, removing the temporary file on any
 * failure. Reading opens without following links, requires a regular file it can trust, and reads
 * one byte past the limit.
 */
#include "private_files.hpp"

#include "base/log.hpp"
#include "base/unique_fd.hpp"
#include "credential_trust.hpp"
#include "fd_io.hpp"
#include "temporary_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace trelm_chat_runner::files {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "trelm_chat_runner::credentials";

// Joins the step, the path and the errno text, e.g. "open folder /x: No such file or directory".
std::string system_error(std::string_view what, const fs::path& path, int code) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(code);
}

void warn_untrusted(const std::string& reason) {
  base::log::warn(kLogTarget, "runner credential files left alone: other users could change them",
                  {{"reason", reason}});
}

// Why a credential folder was not opened. `untrusted`: it is there but other users could change
// it (said in a WARN); else it is missing or cannot be opened (said by nothing but the result).
struct FolderRefusal {
  std::string text;
  bool untrusted = false;
};

// The folder, opened, once it is found safe from other users.
base::Result<base::UniqueFd, FolderRefusal> open_trusted_folder(const fs::path& folder) {
  const uid_t owner = ::geteuid();
  if (auto reason = foreign_link_on_path(folder, owner)) {
    return base::Err{FolderRefusal{std::move(*reason), true}};
  }
  // The status is taken from the opened descriptor, so the checks judge the very folder the caller
  // goes on to use.
  base::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat status {};
  if (!fd.valid() || ::fstat(fd.get(), &status) != 0) {
    return base::Err{FolderRefusal{system_error("open folder", folder, errno)}};
  }
  if (auto reason = untrusted_entry(status, folder, "folder", owner)) {
    return base::Err{FolderRefusal{std::move(*reason), true}};
  }
  return fd;
}

// A bare name such as "token" lives in "."; "/a/token" gives "/a".
fs::path folder_of(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

} // namespace

base::Result<void> create_private_folders(const fs::path& folder) {
  fs::path current;
  for (const auto& component : folder) {
    current /= component;
    // The root and the empty last component of a path ending in a slash are not created.
    if (component == current.root_path() || component.empty()) {
      continue;
    }
    // EEXIST is accepted for any kind of entry; the stat below rejects one that is not a folder.
    if (::mkdir(current.c_str(), 0700) == 0 || errno == EEXIST) {
      continue;
    }
    return base::Err{system_error("create folder", current, errno)};
  }
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) {
    return base::Err{system_error("create folder", folder, errno)};
  }
  if (!S_ISDIR(status.st_mode)) {
    return base::Err{system_error("create folder", folder, ENOTDIR)};
  }
  return {};
}

base::Result<void> write_private_file(const fs::path& path, std::string_view content) {
  auto opened = open_trusted_folder(folder_of(path));
  if (!opened) {
    if (opened.error().untrusted) {
      warn_untrusted(opened.error().text);
    }
    return base::Err{opened.error().text};
  }
  const int folder = opened->get();
  const std::string name = path.filename().string();
  // A missing name or a link is not judged: the rename replaces the link itself, not its target.
  struct stat existing {};
  if (::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISLNK(existing.st_mode)) {
    if (auto reason = untrusted_entry(existing, path, "file", ::geteuid())) {
      warn_untrusted(*reason);
      return base::Err{std::move(*reason)};
    }
  }
  // Created with mode 0600, so no other user ever sees the content.
  auto created = create_temporary(folder, 0600);
  if (!created) {
    return base::Err{system_error("create a file in", folder_of(path), created.error())};
  }
  const std::string temporary = std::move(created->first);
  base::UniqueFd fd = std::move(created->second);
  // Removes the temporary file by its name in the folder, which works even after its descriptor
  // was closed.
  auto discard = [&](std::string error) {
    ::unlinkat(folder, temporary.c_str(), 0);
    return base::Result<void>(base::Err{std::move(error)});
  };
  // Whatever the umask, and whatever mode a file (or a link's target) in its place had.
  if (::fchmod(fd.get(), 0600) != 0) {
    return discard(system_error("set permissions of", folder_of(path) / temporary, errno));
  }
  if (const int error = write_all(fd.get(), content); error != 0) {
    return discard(system_error("write", folder_of(path) / temporary, error));
  }
  // The content is stored before the name moves to it.
  if (::fsync(fd.get()) != 0) {
    return discard(system_error("flush", folder_of(path) / temporary, errno));
  }
  // Released so the descriptor is closed only once; a close can still report a failed write.
  if (::close(fd.release()) != 0) {
    return discard(system_error("close", folder_of(path) / temporary, errno));
  }
  if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
    return discard(system_error("replace", path, errno));
  }
  return {};
}

std::optional<std::string> read_private_file(const fs::path& path) {
  auto folder = open_trusted_folder(folder_of(path));
  if (!folder) {
    if (folder.error().untrusted) {
      warn_untrusted(folder.error().text);
    }
    return std::nullopt;
  }
  const std::string name = path.filename().string();
  // O_NOFOLLOW refuses a link in the file's place, and O_NONBLOCK keeps a FIFO from blocking the
  // open.
  base::UniqueFd fd(
      ::openat(folder->get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (fd.get() < 0) {
    return std::nullopt;
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  if (auto reason = untrusted_entry(status, path, "file", ::geteuid())) {
    warn_untrusted(*reason);
    return std::nullopt;
  }
  std::string content;
  // With the 64 KiB limit, a file of 65536 bytes is read whole, while 65537 read bytes mean it is
  // larger and give none.
  if (read_up_to(fd.get(), kPrivateFileMax + 1, content) != 0 || content.size() > kPrivateFileMax) {
    return std::nullopt;
  }
  return content;
}

} // namespace trelm_chat_runner::files
