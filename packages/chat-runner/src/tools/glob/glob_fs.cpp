/*
 * The system calls of GlobFs and GlobCalls, the counted layer the walk makes them through. Each
 * GlobCalls method charges GlobWork before or as it calls GlobFs. Opens go through open_relieved,
 * which on EMFILE or ENFILE asks the walk's relieve callback and the path resolver to drop kept
 * descriptors, retries once, and otherwise records the shortage in DescriptorShortage. Paths are
 * resolved by the PathResolver member, whose own shortages are copied into the same record.
 */
#include "glob/glob_fs.hpp"

#include "folder_entries.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace trelm_chat_runner::tools {
void DescriptorShortage::note(int error) {
  // Only the first EMFILE or ENFILE is kept; any other errno is ignored.
  if ((error == EMFILE || error == ENFILE) && !error_) {
    error_ = error;
  }
}

int GlobFs::open_beneath(int dir, const char* relative) {
  auto opened = open_folder_path_beneath(dir, relative);
  // Sets errno from the failure so callers can read it as after a system call.
  if (!opened) {
    errno = opened.error();
    return -1;
  }
  return std::move(opened).value().release();
}

int GlobFs::open_listing(int dir) {
  return ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int GlobFs::identify(int folder, FolderId& identity) {
  struct statx info {};
  // An empty path with AT_EMPTY_PATH asks about the open descriptor itself.
  if (::statx(folder, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO, &info) != 0) {
    return -1;
  }
  identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  identity.inode = info.stx_ino;
  // When the kernel does not report the mount-root attribute, the folder counts as a mount root.
  identity.mount_root = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0 ||
                        (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return 0;
}

bool GlobCalls::relieved() {
  // Both are evaluated before the ||, so the path resolver gives up its descriptors even when the
  // walk freed some.
  const bool walk_freed = relieve_ && relieve_();
  const bool paths_freed = paths_.places().give_up();
  return walk_freed || paths_freed;
}

template <class Open> int GlobCalls::open_relieved(Open open) {
  work_.fs_call();
  int fd = open();
  // The open is retried once, and only when something was actually freed.
  if (fd < 0 && (errno == EMFILE || errno == ENFILE) && relieved()) {
    work_.fs_call();
    fd = open();
  }
  if (fd < 0) {
    shortage_.note(errno);
  }
  return fd;
}

template <class Open>
std::pair<base::UniqueFd, int> GlobCalls::open_counted(std::size_t components, Open open) {
  // Past the ceiling no open is made and the error is 0, which callers tell apart from any errno.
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

std::optional<std::string> GlobCalls::canonical_root(const std::filesystem::path& root) {
  auto canonical = paths_.canonical(root);
  note_path_shortage();
  return canonical;
}

std::pair<base::UniqueFd, int> GlobCalls::open_root(const std::string& root) {
  // Opens "/" then each component in turn: for "/home/u", "home" is cut at 1..5 and "u" at 6..7,
  // after which start is 8 and the loop ends. For "/" alone the loop never runs.
  auto opened = open_folder(AT_FDCWD, "/");
  for (std::size_t start = 1; opened.first.valid() && start < root.size();) {
    const std::size_t end = std::min(root.find('/', start), root.size());
    opened = open_folder(opened.first.get(), root.substr(start, end - start));
    start = end + 1;
  }
  return opened;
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
  // Charged as one name tested, and refused once the ceiling is passed.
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
// while the walk goes on. Priced by what the system reads: the folder's size, each call that
// hands over a batch of its entries, and each entry.
std::optional<std::vector<GlobEntry>> GlobCalls::list(int folder, const std::stop_token& stop,
                                                      GlobHeld& held) {
  // The walk's descriptors cannot be read, so a separate readable one is opened here and closed on
  // return.
  const base::UniqueFd readable(open_relieved([&] { return fs_.open_listing(folder); }));
  if (!readable.valid()) {
    return std::nullopt;
  }
  work_.fs_call();
  // The folder's size is charged before any entry is read.
  if (!work_.listing(fs_.folder_size(readable.get()))) {
    return std::nullopt;
  }
  std::vector<GlobEntry> entries;
  FolderEntries reader(readable.get());
  // Each batch the reader asks for is counted, and reading stops as soon as the ceiling is passed.
  const auto before_call = [&] {
    work_.fs_call();
    return !work_.exceeded();
  };
  while (const dirent64* entry = reader.next(before_call)) {
    const std::string_view name = entry->d_name;
    // A stop request is checked once for each entry.
    if (stop.stop_requested() || !work_.entry(name.size())) {
      return std::nullopt;
    }
    if (name == "." || name == "..") {
      continue;
    }
    entries.push_back({std::string(name), type_of_listed(readable.get(), *entry)});
    // Memory grows with each entry kept, so a huge folder reaches the ceiling partway through
    // rather than after it is read.
    held.grow(entries.back().bytes());
  }
  // The reader may have stopped because the ceiling was passed; this tells a listing cut short
  // apart from a whole one.
  if (work_.exceeded()) {
    return std::nullopt;
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

EntryType GlobCalls::type_of_listed(int folder, const dirent64& entry) {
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
  // A length that fills the buffer may be truncated, so it yields nothing.
  if (size < 0 || static_cast<std::size_t>(size) >= buffer.size()) {
    return std::nullopt;
  }
  return std::string(buffer.data(), static_cast<std::size_t>(size));
}

std::optional<std::string> GlobCalls::resolved_path(const std::string& folder,
                                                    std::string_view path) {
  Resolution resolved;
  // A relative target is resolved from the canonical folder, which must itself resolve first, or
  // nothing is returned.
  if (path.starts_with('/')) {
    resolved = paths_.resolve(path);
  } else if (const auto from = paths_.resolve(folder); from.place) {
    resolved = paths_.resolve_from(*from.place, path);
  }
  // A shortage met during resolution is noted whether or not a place was found.
  note_path_shortage();
  if (!resolved.place) {
    return std::nullopt;
  }
  return paths_.text(*resolved.place);
}

void GlobCalls::note_path_shortage() {
  if (const auto error = paths_.places().descriptor_shortage()) {
    shortage_.note(*error);
  }
}

} // namespace trelm_chat_runner::tools
