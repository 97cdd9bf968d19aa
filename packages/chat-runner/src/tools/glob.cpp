#include "glob.hpp"

#include "base/utf8.hpp"
#include "confined_fs.hpp"
#include "glob_pattern.hpp"
#include "trelm_chat_runner/tools/confinement.hpp"
#include "trelm_chat_runner/tools/execute.hpp"

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace trelm_chat_runner::tools {
namespace fs = std::filesystem;
namespace {

using StepKind = GlobStep::Kind;
// Step indexes, sorted and unique; the index one past the last step means "matched".
using Positions = std::vector<std::size_t>;

struct Entry {
  std::string name;
  EntryType type = EntryType::Other;

  bool operator<(const Entry& other) const { return name < other.name; }
};

bool add_position(Positions& positions, std::size_t position) {
  const auto at = std::lower_bound(positions.begin(), positions.end(), position);
  if (at != positions.end() && *at == position) {
    return false;
  }
  positions.insert(at, position);
  return true;
}

// The positions of `positions` that `seen` lacks; `seen` takes them.
Positions take_unseen(const Positions& positions, Positions& seen) {
  Positions unseen;
  std::set_difference(positions.begin(), positions.end(), seen.begin(), seen.end(),
                      std::back_inserter(unseen));
  Positions merged;
  std::set_union(seen.begin(), seen.end(), unseen.begin(), unseen.end(),
                 std::back_inserter(merged));
  seen = std::move(merged);
  return unseen;
}

std::string utf8_of(std::u32string_view text) {
  std::string name;
  for (char32_t c : text) {
    base::utf8::append(name, c);
  }
  return name;
}

// One place the walk has still to visit, with the steps that lead into it.
struct Place {
  std::string path; // below the root, "/"-separated, canonical; "" for the root itself
  EntryType type = EntryType::Dir;
  Positions positions;
};

enum class WalkEnd { Done, Full, Stopped };

// A folder the walk looks into: opened (without read access, never through a link) the first
// time it is needed, its entries read once and only when a wildcard needs them. A folder that
// can be entered but not read still answers for names looked up directly.
class Folder {
public:
  // The folder `path` below the root; `wanted` false: no folder at all.
  Folder(int root_fd, std::string path, bool wanted)
      : root_fd_(root_fd), path_(std::move(path)), wanted_(wanted) {}
  // An already opened folder.
  explicit Folder(base::UniqueFd fd) : wanted_(true), opened_(true), fd_(std::move(fd)) {}

  // The descriptor, or -1 when there is no folder or it cannot be opened.
  int fd() {
    if (wanted_ && !opened_) {
      opened_ = true;
      if (auto opened = open_folder_path_beneath(root_fd_, path_)) {
        fd_ = std::move(opened).value();
      }
    }
    return fd_.valid() ? fd_.get() : -1;
  }

  // Every entry, sorted by name; none when the folder cannot be read (or a stop came).
  const std::vector<Entry>* entries(const std::stop_token& stop) {
    if (!listed_) {
      listed_ = true;
      listing_ = read_entries(stop);
    }
    return listing_ ? &*listing_ : nullptr;
  }

  // The entry of this exact name, looked up without reading the folder.
  std::optional<Entry> lookup(const std::string& name) {
    struct stat info {};
    if (fd() < 0 || ::fstatat(fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return std::nullopt;
    }
    return Entry{name, type_of(info.st_mode)};
  }

  // The file system's identity of the folder.
  std::optional<std::pair<dev_t, ino_t>> identity() {
    struct stat info {};
    if (fd() < 0 || ::fstat(fd(), &info) != 0) {
      return std::nullopt;
    }
    return std::pair{info.st_dev, info.st_ino};
  }

private:
  std::optional<std::vector<Entry>> read_entries(const std::stop_token& stop) {
    if (fd() < 0) {
      return std::nullopt;
    }
    const int readable = ::openat(fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0) {
      return std::nullopt;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(readable), &::closedir);
    if (!dir) {
      ::close(readable);
      return std::nullopt;
    }
    std::vector<Entry> entries;
    while (const dirent* entry = ::readdir(dir.get())) {
      if (stop.stop_requested()) {
        return std::nullopt;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") {
        continue;
      }
      entries.push_back({std::string(name), entry_type(readable, *entry)});
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  int root_fd_ = -1;
  std::string path_;
  bool wanted_;
  bool opened_ = false;
  base::UniqueFd fd_;
  bool listed_ = false;
  std::optional<std::vector<Entry>> listing_;
};

// The entries of `folder` that `components` may name, in order of name: only the named ones,
// looked up directly, when every component is a plain name; else the whole folder (and, when it
// cannot be read, still the plain names among them).
std::vector<Entry> entries_named(Folder& folder,
                                 const std::vector<const GlobComponent*>& components,
                                 bool whole_folder, const std::stop_token& stop) {
  std::vector<std::string> names;
  for (const GlobComponent* component : components) {
    if (auto literal = component->literal()) {
      names.push_back(utf8_of(*literal));
    } else {
      whole_folder = true;
    }
  }
  if (whole_folder) {
    if (const auto* all = folder.entries(stop)) {
      return *all;
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<Entry> entries;
  for (const auto& name : names) {
    if (auto entry = folder.lookup(name)) {
      entries.push_back(std::move(*entry));
    }
  }
  return entries;
}

// Whether the guards of a pattern hold at one folder; each guard is checked once.
class GuardCheck {
public:
  GuardCheck(const GlobPattern& pattern, Folder& folder, const std::stop_token& stop)
      : pattern_(pattern), folder_(folder), stop_(stop) {}

  bool holds(std::size_t guard) {
    if (const auto known = known_.find(guard); known != known_.end()) {
      return known->second;
    }
    const bool result = !stop_.stop_requested() && check(pattern_.guards[guard]);
    known_.emplace(guard, result);
    return result;
  }

private:
  // A folder (never a link) that the guard's component names, inside which its own guards hold.
  bool check(const GlobGuard& guard) {
    const GlobComponent& component = pattern_.components[guard.component];
    for (const auto& entry : entries_named(folder_, {&component}, false, stop_)) {
      if (entry.type != EntryType::Dir || !component.matches(decode_lossy(entry.name))) {
        continue;
      }
      if (guard.inner.empty()) {
        return true;
      }
      Folder inner(base::UniqueFd(::openat(folder_.fd(), entry.name.c_str(),
                                           O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
      GuardCheck inner_check(pattern_, inner, stop_);
      if (inner.fd() >= 0 && std::all_of(guard.inner.begin(), guard.inner.end(),
                                         [&](std::size_t g) { return inner_check.holds(g); })) {
        return true;
      }
    }
    return false;
  }

  const GlobPattern& pattern_;
  Folder& folder_;
  const std::stop_token& stop_;
  std::unordered_map<std::size_t, bool> known_;
};

struct FolderIdentityHash {
  std::size_t operator()(const std::pair<dev_t, ino_t>& id) const {
    return std::hash<ino_t>()(id.second) * 31 + std::hash<dev_t>()(id.first);
  }
};

class RootWalk {
public:
  RootWalk(const fs::path& root, int root_fd, const GlobPattern& pattern,
           const std::optional<fs::path>& off_limits, const std::stop_token& stop, GlobMatches& out)
      : root_(root), root_fd_(root_fd), pattern_(pattern), off_limits_(off_limits), stop_(stop),
        out_(out) {}

  WalkEnd run() {
    std::vector<Place> todo;
    todo.push_back({"", EntryType::Dir, {0}});
    while (!todo.empty()) {
      if (stop_.stop_requested()) {
        return WalkEnd::Stopped;
      }
      Place place = std::move(todo.back());
      todo.pop_back();
      if (!visit(std::move(place), todo)) {
        return WalkEnd::Full;
      }
    }
    return stop_.stop_requested() ? WalkEnd::Stopped : WalkEnd::Done;
  }

private:
  // Settles the place's steps, reports it when it matches, and queues the places below it that
  // some step goes into, so that they come out in order of name. False once the limit is reached.
  bool visit(Place place, std::vector<Place>& todo) {
    const bool through_link = place.type == EntryType::Link;
    if (through_link && !follow_link(place)) {
      return true;
    }
    const fs::path full = place.path.empty() ? root_ : root_ / place.path;
    const bool hidden = off_limits_ && lies_inside(full, *off_limits_);
    const bool is_dir = place.type == EntryType::Dir;
    Folder folder(root_fd_, place.path, is_dir && !hidden);
    Positions positions = settle(std::move(place.positions), is_dir, folder);
    if (through_link && is_dir) {
      // A folder reached through a link may be reached again (a link to a folder above it):
      // what was looked for in it before is not looked for again, so every walk ends.
      const auto identity = folder.identity();
      if (!identity) {
        return true;
      }
      positions = take_unseen(positions, seen_through_links_[*identity]);
      if (positions.empty()) {
        return true;
      }
    }
    if (positions.back() == pattern_.steps.size() && !hidden && !emit(place.path)) {
      return false;
    }
    if (!goes_down(positions) || folder.fd() < 0) {
      return true;
    }
    std::vector<Place> below;
    for (auto& entry : entries_for(folder, positions)) {
      Positions next = step_into(positions, entry);
      if (!next.empty()) {
        std::string path = place.path.empty() ? entry.name : place.path + "/" + entry.name;
        below.push_back({std::move(path), entry.type, std::move(next)});
      }
    }
    std::move(below.rbegin(), below.rend(), std::back_inserter(todo));
    return true;
  }

  // Makes a place that is a link the place its target is, when the target lies inside the root
  // (and outside the runner's own folder); false when the link leads nowhere the walk may go.
  bool follow_link(Place& place) {
    std::error_code error;
    const fs::path target = fs::canonical(root_ / place.path, error);
    if (error || !lies_inside(target, root_) ||
        (off_limits_ && lies_inside(target, *off_limits_))) {
      return false;
    }
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
      return false;
    }
    std::string relative = target.lexically_relative(root_).generic_string();
    place.path = relative == "." ? std::string() : std::move(relative);
    place.type = S_ISDIR(info.st_mode) ? EntryType::Dir : EntryType::Other;
    return true;
  }

  // Adds every step reachable without going down: "**" taking no folder, "." on a folder, and
  // guards that hold here. A step only ever leads to a later one, so one pass in order suffices.
  Positions settle(Positions positions, bool is_dir, Folder& folder) {
    const auto& steps = pattern_.steps;
    GuardCheck guards(pattern_, folder, stop_);
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const std::size_t position = positions[i];
      if (position == steps.size()) {
        continue;
      }
      const GlobStep& step = steps[position];
      const bool stays = step.kind == StepKind::Recursive ||
                         (step.kind == StepKind::RequireDir && is_dir) ||
                         (step.kind == StepKind::Guard && is_dir && guards.holds(step.guard));
      if (stays) {
        add_position(positions, position + 1);
      }
    }
    return positions;
  }

  bool goes_down(const Positions& positions) const {
    return std::any_of(positions.begin(), positions.end(), [this](std::size_t position) {
      return position < pattern_.steps.size() &&
             (pattern_.steps[position].kind == StepKind::Match ||
              pattern_.steps[position].kind == StepKind::Recursive);
    });
  }

  // The places one level down that the steps go into. A link may lead to a folder: "**" goes
  // into it too, and finds out once the link is followed.
  Positions step_into(const Positions& positions, const Entry& entry) {
    Positions next;
    std::optional<std::u32string> decoded;
    for (std::size_t position : positions) {
      if (position == pattern_.steps.size()) {
        continue;
      }
      const GlobStep& step = pattern_.steps[position];
      if (step.kind == StepKind::Recursive && entry.type != EntryType::Other) {
        add_position(next, position);
      } else if (step.kind == StepKind::Match) {
        if (!decoded) {
          decoded = decode_lossy(entry.name);
        }
        if (pattern_.components[step.component].matches(*decoded)) {
          add_position(next, position + 1);
        }
      }
    }
    return next;
  }

  // The entries the steps may go into, in order of name.
  std::vector<Entry> entries_for(Folder& folder, const Positions& positions) {
    std::vector<const GlobComponent*> named;
    bool recursive = false;
    for (std::size_t position : positions) {
      if (position == pattern_.steps.size()) {
        continue;
      }
      const GlobStep& step = pattern_.steps[position];
      if (step.kind == StepKind::Recursive) {
        recursive = true;
      } else if (step.kind == StepKind::Match) {
        named.push_back(&pattern_.components[step.component]);
      }
    }
    return entries_named(folder, named, recursive, stop_);
  }

  // Records a match once; false once the limit is reached.
  bool emit(const std::string& relative) {
    if (!reported_.insert(relative).second) {
      return true; // a link inside the root already led here
    }
    out_.matches.push_back(base::utf8::lossy(relative));
    if (out_.matches.size() == FS_GLOB_MAX_MATCHES) {
      out_.truncated = true;
      return false;
    }
    return true;
  }

  const fs::path& root_;
  int root_fd_;
  const GlobPattern& pattern_;
  const std::optional<fs::path>& off_limits_;
  const std::stop_token& stop_;
  GlobMatches& out_;
  std::unordered_set<std::string> reported_;
  std::unordered_map<std::pair<dev_t, ino_t>, Positions, FolderIdentityHash> seen_through_links_;
};

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A leading "/", a UNC path, or a drive letter with a colon and a separator.
bool is_absolute_pattern(std::string_view pattern) {
  if (pattern.starts_with('/') || pattern.starts_with("\\\\")) {
    return true;
  }
  return pattern.size() >= 3 && is_ascii_letter(pattern[0]) && pattern[1] == ':' &&
         (pattern[2] == '/' || pattern[2] == '\\');
}

} // namespace

base::Result<GlobMatches> glob_workspaces(const std::vector<fs::path>& workspaces,
                                          std::string_view pattern,
                                          const std::optional<fs::path>& off_limits,
                                          const std::stop_token& stop) {
  if (is_absolute_pattern(pattern)) {
    return base::Err{std::string("glob pattern must be relative to the workspace")};
  }
  if (pattern.size() > kMaxGlobPatternBytes) {
    return base::Err{"glob pattern exceeds the " + std::to_string(kMaxGlobPatternBytes) +
                     "-byte limit"};
  }
  GlobMatches found;
  if (pattern.find('\0') != std::string_view::npos) {
    return found; // no name holds a NUL
  }
  for (const auto& root : canonical_roots(workspaces)) {
    // Positions count from the start of the root's text joined with the pattern.
    const std::string root_text = root.string();
    const std::size_t offset = decode_lossy(root_text).size() + (root_text.ends_with('/') ? 0 : 1);
    auto compiled = compile_glob(pattern, offset);
    if (!compiled) {
      return base::Err{"invalid glob pattern: " + compiled.error()};
    }
    if (compiled->matches_nothing) {
      continue;
    }
    base::UniqueFd root_fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd.valid()) {
      continue;
    }
    switch (RootWalk(root, root_fd.get(), *compiled, off_limits, stop, found).run()) {
    case WalkEnd::Done:
      break;
    case WalkEnd::Full:
      return found;
    case WalkEnd::Stopped:
      return base::Err{std::string("background task failed")};
    }
  }
  return found;
}

} // namespace trelm_chat_runner::tools
