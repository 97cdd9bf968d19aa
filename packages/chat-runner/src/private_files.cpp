#include "private_files.hpp"

#include "base/unique_fd.hpp"
#include "fd_io.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace trelm_chat_runner::files {
namespace {

std::string system_error(std::string_view what, const std::filesystem::path& path, int code) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(code);
}

} // namespace

base::Result<void> create_private_folders(const std::filesystem::path& folder) {
  std::filesystem::path current;
  for (const auto& component : folder) {
    current /= component;
    if (component == current.root_path() || component.empty()) {
      continue;
    }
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

base::Result<void> write_private_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::path folder = path.parent_path();
  std::string temporary = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  // mkstemp creates the file with mode 0600, so no other user ever sees the content.
  base::UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    return base::Err{system_error("create", temporary, errno)};
  }
  auto discard = [&](std::string error) {
    ::unlink(temporary.c_str());
    return base::Result<void>(base::Err{std::move(error)});
  };
  // Whatever the umask, and whatever mode a file (or a link's target) in its place had.
  if (::fchmod(fd.get(), 0600) != 0) {
    return discard(system_error("set permissions of", temporary, errno));
  }
  if (const int error = write_all(fd.get(), content); error != 0) {
    return discard(system_error("write", temporary, error));
  }
  if (::fsync(fd.get()) != 0) {
    return discard(system_error("flush", temporary, errno));
  }
  if (::close(fd.release()) != 0) {
    return discard(system_error("close", temporary, errno));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return discard(system_error("replace", path, errno));
  }
  return {};
}

std::optional<std::string> read_private_file(const std::filesystem::path& path) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (fd.get() < 0) {
    return std::nullopt;
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  std::string content;
  if (read_up_to(fd.get(), kPrivateFileMax + 1, content) != 0 || content.size() > kPrivateFileMax) {
    return std::nullopt;
  }
  return content;
}

} // namespace trelm_chat_runner::files
