/*
 * Splits the walk's file-system access in two layers. GlobFs makes the raw calls. GlobCalls
 * charges GlobWork before each one and notes failed opens in DescriptorShortage. When descriptors
 * run out and relieve_ frees some, it retries an open once. Opens go through open_counted, which
 * charges path components first and returns the descriptor with its errno. Listings are read
 * whole, with each name charged and its bytes held, then sorted and closed.
 */
#include "glob_fs.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace trelm_chat_runner::tools {
namespace {

// One more than the slashes: "a/b/c" gives 3, "" gives 1, and "/a" gives 2.
std::size_t components_of(std::string_view path) {
  return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')) + 1;
}

} // namespace

void DescriptorShortage::note(int error) {
  if ((error == EMFILE || error == ENFILE) && !error_) {
    error_ = error;
  }
}

// O_PATH needs no read permission, and O_NOFOLLOW with O_DIRECTORY refuses a final link instead of
// following it.
int GlobFs::open_folder(int dir, const char* name) {
  return ::openat(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int GlobFs::open_beneath(int dir, const char* relative) {
  auto opened = open_folder_path_beneath(dir, relative);
  if (!opened) {
    // Puts the error back in errno, so callers treat it like a raw open failure; release hands
    // ownership of the descriptor to the caller.
    errno = opened.error();
    return -1;
  }
  return std::move(opened).value().release();
}

int GlobFs::open_listing(int dir) {
  return ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int GlobFs::stat_at(int dir, const char* name, struct stat& info) {
  return ::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW);
}

int GlobFs::identify(int folder, FolderId& identity) {
  struct statx info {};
  // AT_EMPTY_PATH stats the descriptor itself. mount_root is true when the kernel marks it a mount
  // root, and also when the mask shows the kernel cannot say.
  if (::statx(folder, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO, &info) != 0) {
    return -1;
  }
  identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  identity.inode = info.stx_ino;
  identity.mount_root = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0 ||
                        (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return 0;
}

ssize_t GlobFs::read_link(int dir, const char* name, char* buffer, std::size_t size) {
  return ::readlinkat(dir, name, buffer, size);
}

std::optional<std::string> GlobFs::real_path(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                         &std::free);
  if (!real) {
    return std::nullopt;
  }
  return std::string(real.get());
}

template <class Open> int GlobCalls::open_relieved(Open open) {
  work_.fs_call();
  int fd = open();
  // Only a descriptor shortage is retried, only once, and only when relieve_ exists and reports
  // success. Each attempt is charged as its own call.
  if (fd < 0 && (errno == EMFILE || errno == ENFILE) && relieve_ && relieve_()) {
    work_.fs_call();
    fd = open();
  }
  if (fd < 0) {
    // errno holds the last attempt's error; note keeps it only when it is EMFILE or ENFILE.
    shortage_.note(errno);
  }
  return fd;
}

template <class Open>
std::pair<base::UniqueFd, int> GlobCalls::open_counted(std::size_t components, Open open) {
  // Past the ceiling no call is made and the error is 0, which sets a refused open apart from a
  // failed one.
  if (!work_.opens(components)) {
    return {base::UniqueFd(), 0};
  }
  base::UniqueFd opened(open_relieved(open));
  const int error = opened.valid() ? 0 : errno;
  return {std::move(opened), error};
}

std::pair<base::UniqueFd, int> GlobCalls::open_folder(int dir, const std::string& name) {
  return open_counted(1, [&] { return fs_.open_folder(dir, name.c_str()); });
}

std::pair<base::UniqueFd, int> GlobCalls::open_root(const std::string& root) {
  // The root is opened from the working directory and charged for every component of its path.
  return open_counted(components_of(root), [&] { return fs_.open_folder(AT_FDCWD, root.c_str()); });
}

std::pair<base::UniqueFd, int> GlobCalls::open_beneath(int dir, const std::string& relative,
                                                       std::size_t components) {
  return open_counted(components, [&] { return fs_.open_beneath(dir, relative.c_str()); });
}

std::optional<FolderId> GlobCalls::identity(int folder) {
  work_.fs_call();
  FolderId identity;
  if (fs_.identify(folder, identity) != 0) {
    return std::nullopt;
  }
  return identity;
}

std::optional<EntryType> GlobCalls::entry_type(int folder, const std::string& name) {
  if (!work_.names(1)) {
    return std::nullopt;
  }
  work_.fs_call();
  struct stat info {};
  if (fs_.stat_at(folder, name.c_str(), info) != 0) {
    return std::nullopt;
  }
  return type_of(info.st_mode);
}

// Read whole and closed before anything else is opened, so a listing never holds a descriptor
// while the walk goes on.
std::optional<std::vector<GlobEntry>> GlobCalls::list(int folder, const std::stop_token& stop,
                                                      GlobHeld& held) {
  if (!work_.listing()) {
    return std::nullopt;
  }
  const int readable = open_relieved([&] { return fs_.open_listing(folder); });
  if (readable < 0) {
    return std::nullopt;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(readable), &::closedir);
  if (!dir) {
    ::close(readable);
    return std::nullopt;
  }
  std::vector<GlobEntry> entries;
  // One call is charged for the read loop, beside the open. Each name, "." and ".." included, is
  // then charged as an entry before it is skipped.
  work_.fs_call();
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    // A stop or the ceiling discards the whole listing rather than returning part of it.
    if (stop.stop_requested() || !work_.entry(name.size())) {
      return std::nullopt;
    }
    if (name == "." || name == "..") {
      continue;
    }
    entries.push_back({std::string(name), type_of_listed(readable, *entry)});
    // Held bytes grow with each name kept; whether grow overflowed shows at the next charge.
    held.grow(entries.back().bytes());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

EntryType GlobCalls::type_of_listed(int folder, const dirent& entry) {
  // When the listing gives the type, no call is made; otherwise one lstat-style call is charged.
  if (const auto listed = listed_type(entry)) {
    return *listed;
  }
  // The listing did not say: a type that cannot be read is neither folder nor link.
  work_.fs_call();
  struct stat info {};
  if (fs_.stat_at(folder, entry.d_name, info) != 0) {
    return EntryType::Other;
  }
  return type_of(info.st_mode);
}

std::optional<std::string> GlobCalls::read_link(int folder, const std::string& name) {
  if (!work_.links(1)) {
    return std::nullopt;
  }
  work_.fs_call();
  std::array<char, PATH_MAX> buffer{};
  const ssize_t size = fs_.read_link(folder, name.c_str(), buffer.data(), buffer.size());
  // A result that fills the whole buffer may be cut short, so it is rejected; readlinkat adds no
  // terminator, hence the explicit size.
  if (size < 0 || static_cast<std::size_t>(size) >= buffer.size()) {
    return std::nullopt;
  }
  return std::string(buffer.data(), static_cast<std::size_t>(size));
}

std::optional<std::string> GlobCalls::real_path(const std::string& path) {
  // Charged by the components of the path before realpath resolves it.
  if (!work_.links(components_of(path))) {
    return std::nullopt;
  }
  work_.fs_call();
  return fs_.real_path(path);
}

} // namespace trelm_chat_runner::tools
