#include "trelm_chat_runner/tools/confinement.hpp"

#include "base/utf8.hpp"
#include "candidate_path.hpp"
#include "confined_fs.hpp"
#include "echoed_text.hpp"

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

std::optional<fs::path> canonical_or_none(const fs::path& path) {
  std::error_code error;
  fs::path result = fs::canonical(path, error);
  if (error) {
    return std::nullopt;
  }
  return result;
}

bool is_symlink_entry(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

enum class RootAnswer { Confined, Next, SymlinkEscape };

bool is_off_limits(const fs::path& path, const std::optional<fs::path>& off_limits) {
  return off_limits && lies_inside(path, *off_limits);
}

// One root's answer for the candidate built from the text under it.
RootAnswer try_root(const fs::path& root, const std::string& candidate_text,
                    const std::optional<fs::path>& off_limits, fs::path& confined) {
  // Neither the candidate nor its folder can be canonicalised when both are longer than the
  // system takes: no need to take a long text apart.
  if (candidate_text.rfind('/') >= PATH_MAX) {
    return RootAnswer::Next;
  }
  const fs::path candidate(candidate_text);
  if (auto resolved = canonical_or_none(candidate)) {
    if (!lies_inside(*resolved, root) || is_off_limits(*resolved, off_limits)) {
      return RootAnswer::Next;
    }
    confined = std::move(*resolved);
    return RootAnswer::Confined;
  }
  // The entry does not exist (yet): its folder must.
  if (!candidate.has_relative_path() || !candidate.has_filename()) {
    return RootAnswer::Next;
  }
  const auto parent = canonical_or_none(candidate.parent_path());
  if (!parent || !lies_inside(*parent, root)) {
    return RootAnswer::Next;
  }
  fs::path joined = *parent / candidate.filename();
  if (is_off_limits(joined, off_limits)) {
    return RootAnswer::Next;
  }
  // A dangling link as the final entry would let a write create a file wherever it points.
  if (is_symlink_entry(joined)) {
    return RootAnswer::SymlinkEscape;
  }
  confined = std::move(joined);
  return RootAnswer::Confined;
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
  CandidatePaths candidates(options.use == PathUse::Read, options.stop);
  for (const auto& configured : roots) {
    const auto root = canonical_or_none(configured);
    if (!root) {
      continue;
    }
    auto candidate = candidates.under(*root, relative);
    if (!candidate) {
      return base::Err{std::string("background task failed")};
    }
    fs::path confined;
    switch (try_root(*root, *candidate, options.off_limits, confined)) {
    case RootAnswer::Confined:
      return ConfinedPath{*root, std::move(confined)};
    case RootAnswer::SymlinkEscape:
      return base::Err{"path is a symlink that escapes the workspace: " + echoed(relative)};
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
  fs::path form = fs::weakly_canonical(fs::absolute(folder, error), error);
  if (error) {
    return fs::absolute(folder, error).lexically_normal();
  }
  return form;
}

std::vector<fs::path> canonical_roots(const std::vector<fs::path>& roots) {
  std::vector<fs::path> result;
  for (const auto& root : roots) {
    if (auto resolved = canonical_or_none(root)) {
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

base::Result<base::UniqueFd, int> open_folder_path_beneath(int root_fd,
                                                           const std::string& relative) {
  // One call when the kernel can keep the whole lookup below the root and off links itself.
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const char* name = relative.empty() ? "." : relative.c_str();
  const long fd = ::syscall(SYS_openat2, root_fd, name, &how, sizeof how);
  if (fd >= 0) {
    return base::UniqueFd(static_cast<int>(fd));
  }
  if (errno != ENOSYS && errno != EPERM) {
    return base::Err{errno};
  }
  // Kernels before 5.6 (or a filter that refuses the call): one component at a time.
  std::vector<std::string> components;
  for (std::size_t start = 0; start < relative.size();) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    components.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  return open_folder_beneath(root_fd, components);
}

base::Result<ConfinedLocation, int> locate(const ConfinedPath& path) {
  base::UniqueFd root(::open(path.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) {
    return base::Err{errno};
  }
  std::vector<std::string> components = path.components();
  std::string name;
  if (!components.empty()) {
    name = std::move(components.back());
    components.pop_back();
  }
  auto folder = open_folder_beneath(root.get(), components);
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

std::optional<EntryType> listed_type(const dirent& entry) {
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

EntryType entry_type(int folder, const dirent& entry) {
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
