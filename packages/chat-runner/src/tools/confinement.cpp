#include "trelm_chat_runner/tools/confinement.hpp"

#include "base/utf8.hpp"
#include "echoed_text.hpp"
#include "paths/candidate_path.hpp"
#include "paths/confined_fs.hpp"
#include "paths/path_resolution.hpp"
#include "paths/tool_paths.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace trelm_chat_runner::tools {
namespace fs = std::filesystem;
namespace {

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "/x", "\x", and drive forms such as "C:\x" or "c:/x" (also UNC and device paths).
bool is_absolute_text(std::string_view text) {
  if (!text.empty() && is_separator(text.front())) {
    return true;
  }
  return text.size() >= 3 && is_ascii_letter(text[0]) && text[1] == ':' && is_separator(text[2]);
}

enum class RootAnswer { Confined, Next, SymlinkEscape, Halted };

bool is_off_limits(const fs::path& path, const std::optional<fs::path>& off_limits) {
  return off_limits && lies_inside(path, *off_limits);
}

// One root's answer for the candidate built from the text under it.
RootAnswer try_root(PathResolver& resolver, const fs::path& root, const std::string& candidate,
                    const std::optional<fs::path>& off_limits, fs::path& confined) {
  const Resolution resolved = resolver.resolve(candidate);
  if (resolver.halted()) {
    return RootAnswer::Halted;
  }
  if (resolved.place) {
    fs::path path = resolver.text(*resolved.place);
    if (!lies_inside(path, root) || is_off_limits(path, off_limits)) {
      return RootAnswer::Next;
    }
    confined = std::move(path);
    return RootAnswer::Confined;
  }
  // The entry does not exist (yet), or cannot be reached: its folder must.
  if (!resolved.folder) {
    return RootAnswer::Next;
  }
  const fs::path parent = resolver.text(*resolved.folder);
  if (!lies_inside(parent, root)) {
    return RootAnswer::Next;
  }
  fs::path joined = parent / candidate.substr(candidate.rfind('/') + 1);
  if (is_off_limits(joined, off_limits)) {
    return RootAnswer::Next;
  }
  // A dangling link as the final entry would let a write create a file wherever it points.
  if (resolved.final_is_link) {
    return RootAnswer::SymlinkEscape;
  }
  confined = std::move(joined);
  return RootAnswer::Confined;
}

// Why a resolution ended early: a stop ("background task failed"), or the call's bound.
std::string halted_text(const PathResolver& resolver) {
  return resolver.halted() == PathResolver::Halt::Exceeded ? resolver.exceeded_text()
                                                           : "background task failed";
}

std::string escapes_text(std::string_view relative) {
  return "path escapes the workspace: " + echoed(relative);
}

} // namespace

bool lies_inside(const fs::path& path, const fs::path& root) {
  auto path_it = path.begin();
  for (auto root_it = root.begin(); root_it != root.end(); ++root_it, ++path_it) {
    // A trailing "" component (a root spelled with a final "/") matches nothing more.
    if (root_it->empty() && std::next(root_it) == root.end()) {
      return true;
    }
    if (path_it == path.end() || *path_it != *root_it) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> ConfinedPath::components() const {
  std::vector<std::string> below;
  auto full_it = full.begin();
  for (auto root_it = root.begin(); root_it != root.end() && full_it != full.end();
       ++root_it, ++full_it) {
  }
  for (; full_it != full.end(); ++full_it) {
    if (!full_it->empty()) {
      below.push_back(full_it->string());
    }
  }
  return below;
}

base::Result<ConfinedPath> resolve_confined(const std::vector<fs::path>& roots,
                                            std::string_view relative,
                                            const ResolveOptions& options) {
  FileToolWork work(options.memory, options.allocations, options.stop);
  return resolve_confined(roots, relative, options, work);
}

base::Result<ConfinedPath> resolve_confined(const std::vector<fs::path>& roots,
                                            std::string_view relative,
                                            const ResolveOptions& options, FileToolWork& work) {
  if (is_absolute_text(relative)) {
    return base::Err{"absolute paths are not allowed: " + echoed(relative)};
  }
  if (relative.size() > kMaxPathBytes) {
    return base::Err{"path exceeds the " + std::to_string(kMaxPathBytes) + "-byte limit"};
  }
  // A NUL would cut the name short at the system call and name another entry: no root can
  // hold such a text.
  if (relative.find('\0') != std::string_view::npos) {
    return base::Err{escapes_text(relative)};
  }
  // U+FFFD stands for bytes that are no UTF-8 only in what the tools list: which entry it names
  // depends on what else the folder holds, so a write never takes it as such.
  if (options.use == PathUse::Write &&
      relative.find(base::utf8::kReplacementCharacterUtf8) != std::string_view::npos) {
    return base::Err{"cannot write a path holding U+FFFD (it stands for a name that is no UTF-8, "
                     "which can only be read): " +
                     echoed(relative)};
  }
  ToolPathResolver paths(work, options.stop);
  PathResolver& resolver = paths.get();
  CandidatePaths candidates(resolver, options.use == PathUse::Read, options.stop);
  for (const auto& configured : roots) {
    work.next_root();
    const auto root = resolver.canonical(configured);
    if (!root) {
      if (resolver.halted()) {
        return base::Err{halted_text(resolver)};
      }
      continue;
    }
    auto candidate = candidates.under(*root, relative);
    if (!candidate) {
      return base::Err{halted_text(resolver)};
    }
    fs::path confined;
    switch (try_root(resolver, *root, *candidate, options.off_limits, confined)) {
    case RootAnswer::Confined:
      return ConfinedPath{*root, std::move(confined)};
    case RootAnswer::SymlinkEscape:
      return base::Err{"path is a symlink that escapes the workspace: " + echoed(relative)};
    case RootAnswer::Halted:
      return base::Err{halted_text(resolver)};
    case RootAnswer::Next:
      break;
    }
  }
  return base::Err{escapes_text(relative)};
}

base::Result<fs::path> resolve_in_workspace(const std::vector<fs::path>& roots,
                                            std::string_view relative,
                                            const ResolveOptions& options) {
  auto resolved = resolve_confined(roots, relative, options);
  if (!resolved) {
    return base::Err{std::move(resolved).error()};
  }
  return std::move(resolved->full);
}

std::optional<fs::path> off_limits_form(const fs::path& folder) {
  if (folder.empty()) {
    return std::nullopt;
  }
  std::error_code error;
  const fs::path absolute = fs::absolute(folder, error);
  FileToolWork work;
  ToolPathResolver paths(work);
  if (auto form = paths.get().weakly_canonical(absolute.native()); form && !error) {
    return fs::path(std::move(*form));
  }
  return absolute.lexically_normal();
}

std::vector<fs::path> canonical_roots(const std::vector<fs::path>& roots) {
  FileToolWork work;
  ToolPathResolver paths(work);
  std::vector<fs::path> result;
  for (const auto& root : roots) {
    work.next_root();
    if (auto resolved = paths.get().canonical(root)) {
      result.push_back(std::move(*resolved));
    }
  }
  return result;
}

std::optional<fs::path> root_of(const std::vector<fs::path>& canonical_roots,
                                const fs::path& path) {
  const auto found = std::find_if(canonical_roots.begin(), canonical_roots.end(),
                                  [&](const fs::path& root) { return lies_inside(path, root); });
  if (found == canonical_roots.end()) {
    return std::nullopt;
  }
  return *found;
}

base::Result<base::UniqueFd, int> open_folder_beneath(int root_fd,
                                                      const std::vector<std::string>& components) {
  // Each step is relative to the descriptor of the step before, so a folder swapped for a link
  // after the resolution ends the walk (ELOOP or ENOTDIR) instead of leading elsewhere.
  base::UniqueFd current(::openat(root_fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!current.valid()) {
    return base::Err{errno};
  }
  for (const auto& component : components) {
    base::UniqueFd next(
        ::openat(current.get(), component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      return base::Err{errno};
    }
    current = std::move(next);
  }
  return current;
}

namespace {

// One openat2 of a path of fewer than PATH_MAX bytes below `dir`.
base::Result<base::UniqueFd, int> open_piece_beneath(int dir, const std::string& piece) {
  // One call when the kernel can keep the whole lookup below the folder and off links itself.
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const char* name = piece.empty() ? "." : piece.c_str();
  const long fd = ::syscall(SYS_openat2, dir, name, &how, sizeof how);
  if (fd >= 0) {
    return base::UniqueFd(static_cast<int>(fd));
  }
  if (errno != ENOSYS && errno != EPERM) {
    return base::Err{errno};
  }
  // Kernels before 5.6 (or a filter that refuses the call): one component at a time.
  std::vector<std::string> components;
  for (std::size_t start = 0; start < piece.size();) {
    const std::size_t end = std::min(piece.find('/', start), piece.size());
    components.push_back(piece.substr(start, end - start));
    start = end + 1;
  }
  return open_folder_beneath(dir, components);
}

} // namespace

base::Result<base::UniqueFd, int> open_folder_path_beneath(int root_fd,
                                                           const std::string& relative) {
  // The kernel takes fewer than PATH_MAX bytes at once: a longer path is opened in pieces, each
  // from the folder the one before opened, and a piece never splits a name.
  base::UniqueFd current;
  std::size_t start = 0;
  do {
    std::size_t end = relative.size();
    if (end - start >= PATH_MAX) {
      end = relative.rfind('/', start + PATH_MAX - 1);
      if (end == std::string::npos || end <= start) {
        return base::Err{ENAMETOOLONG};
      }
    }
    auto opened = open_piece_beneath(current.valid() ? current.get() : root_fd,
                                     relative.substr(start, end - start));
    if (!opened) {
      return base::Err{opened.error()};
    }
    current = std::move(opened).value();
    start = end + 1;
  } while (start < relative.size());
  return current;
}

base::Result<ConfinedLocation, int> locate(const ConfinedPath& path) {
  // From "/" one component at a time, never through a link: a canonical path holds none, and the
  // root's path may be longer than the system takes whole.
  base::UniqueFd top(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!top.valid()) {
    return base::Err{errno};
  }
  std::vector<std::string> components;
  for (const auto& part : path.root.relative_path()) {
    if (!part.empty()) {
      components.push_back(part.string());
    }
  }
  std::vector<std::string> below = path.components();
  std::string name;
  if (!below.empty()) {
    name = std::move(below.back());
    below.pop_back();
  }
  components.insert(components.end(), std::make_move_iterator(below.begin()),
                    std::make_move_iterator(below.end()));
  auto folder = open_folder_beneath(top.get(), components);
  if (!folder) {
    return base::Err{folder.error()};
  }
  return ConfinedLocation{std::move(folder).value(), std::move(name)};
}

base::Result<base::UniqueFd, int> open_final(const ConfinedLocation& location, int flags,
                                             unsigned mode) {
  const char* name = location.name.empty() ? "." : location.name.c_str();
  base::UniqueFd fd(::openat(location.folder.get(), name, flags | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.valid()) {
    return base::Err{errno};
  }
  return fd;
}

EntryType type_of(mode_t mode) {
  return S_ISDIR(mode) ? EntryType::Dir : S_ISLNK(mode) ? EntryType::Link : EntryType::Other;
}

std::optional<EntryType> listed_type(const dirent64& entry) {
  switch (entry.d_type) {
  case DT_DIR:
    return EntryType::Dir;
  case DT_LNK:
    return EntryType::Link;
  case DT_UNKNOWN:
    return std::nullopt;
  default:
    return EntryType::Other;
  }
}

EntryType entry_type(int folder, const dirent64& entry) {
  if (const auto listed = listed_type(entry)) {
    return *listed;
  }
  struct stat info {};
  if (::fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return EntryType::Other;
  }
  return type_of(info.st_mode);
}

} // namespace trelm_chat_runner::tools
