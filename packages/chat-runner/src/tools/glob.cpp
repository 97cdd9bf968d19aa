#include "glob.hpp"

#include "base/text.hpp"
#include "confined_fs.hpp"
#include "glob_pattern.hpp"
#include "trelm_chat_runner/tools/confinement.hpp"
#include "trelm_chat_runner/tools/execute.hpp"

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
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

// One place the walk has still to visit, with the steps that lead into it.
struct Place {
  std::string path; // below the root, "/"-separated; "" for the root itself
  EntryType type = EntryType::Dir;
  Positions positions;
};

enum class WalkEnd { Done, Full, Stopped };

// A place's folder, opened below the root (never through a link) the first time it is needed.
class LazyFolder {
public:
  LazyFolder(int root_fd, const std::string& path, bool is_dir)
      : root_fd_(root_fd), path_(path), wanted_(is_dir) {}

  // The descriptor, or -1 when the place is no folder or cannot be opened.
  int get() {
    if (wanted_ && !tried_) {
      tried_ = true;
      if (auto opened = open_readable_folder_beneath(root_fd_, path_)) {
        fd_ = std::move(opened).value();
      }
    }
    return fd_.valid() ? fd_.get() : -1;
  }

private:
  int root_fd_;
  const std::string& path_;
  bool wanted_;
  bool tried_ = false;
  base::UniqueFd fd_;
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
    const fs::path full = place.path.empty() ? root_ : root_ / place.path;
    const bool hidden = off_limits_ && lies_inside(full, *off_limits_);
    const bool is_dir = place.type == EntryType::Dir;
    LazyFolder folder(root_fd_, place.path, is_dir && !hidden);
    Positions positions = settle(std::move(place.positions), is_dir, folder);
    if (positions.back() == pattern_.steps.size() && !hidden && !emit(place, full)) {
      return false;
    }
    if (!goes_down(positions) || folder.get() < 0) {
      return true;
    }
    std::vector<Place> below;
    for (auto& entry : entries_for(folder.get(), positions)) {
      Positions next = step_into(positions, entry);
      if (!next.empty()) {
        std::string path = place.path.empty() ? entry.name : place.path + "/" + entry.name;
        below.push_back({std::move(path), entry.type, std::move(next)});
      }
    }
    std::move(below.rbegin(), below.rend(), std::back_inserter(todo));
    return true;
  }

  // Adds every step reachable without going down: "**" taking no folder, "." on a folder, and
  // guards that hold here.
  Positions settle(Positions positions, bool is_dir, LazyFolder& folder) {
    const auto& steps = pattern_.steps;
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const std::size_t position = positions[i];
      if (position == steps.size()) {
        continue;
      }
      const GlobStep& step = steps[position];
      const bool stays =
          step.kind == StepKind::Recursive || (step.kind == StepKind::RequireDir && is_dir) ||
          (step.kind == StepKind::Guard && folder.get() >= 0 && guard_holds(folder.get(), step));
      if (stays && add_position(positions, position + 1)) {
        i = static_cast<std::size_t>(-1); // the set changed order: look at every step again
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

  // The places one level down that the steps go into.
  Positions step_into(const Positions& positions, const Entry& entry) {
    Positions next;
    std::optional<std::u32string> decoded;
    for (std::size_t position : positions) {
      if (position == pattern_.steps.size()) {
        continue;
      }
      const GlobStep& step = pattern_.steps[position];
      if (step.kind == StepKind::Recursive && entry.type == EntryType::Dir) {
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

  // The entries the steps may go into, in order of name: only the named ones when every step
  // names its entry outright, else the whole folder.
  std::vector<Entry> entries_for(int folder, const Positions& positions) {
    std::vector<const GlobComponent*> named;
    for (std::size_t position : positions) {
      if (position == pattern_.steps.size()) {
        continue;
      }
      const GlobStep& step = pattern_.steps[position];
      if (step.kind == StepKind::Recursive) {
        return read_entries(folder);
      }
      if (step.kind == StepKind::Match) {
        named.push_back(&pattern_.components[step.component]);
      }
    }
    return named_entries(folder, named);
  }

  std::vector<Entry> named_entries(int folder,
                                   const std::vector<const GlobComponent*>& components) {
    std::vector<std::string> names;
    for (const GlobComponent* component : components) {
      auto literal = component->literal();
      if (!literal) {
        return read_entries(folder);
      }
      std::string name;
      for (char32_t c : *literal) {
        base::text::append_utf8(name, c);
      }
      names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<Entry> entries;
    for (auto& name : names) {
      struct stat info {};
      if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        entries.push_back({std::move(name), type_of(info.st_mode)});
      }
    }
    return entries;
  }

  // Every entry of the folder, sorted by name; none when it cannot be read.
  std::vector<Entry> read_entries(int folder) {
    std::vector<Entry> entries;
    // A descriptor of its own, so that reading never moves the caller's position.
    const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) {
      return entries;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(own), &::closedir);
    if (!dir) {
      ::close(own);
      return entries;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
      if (stop_.stop_requested()) {
        return {};
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") {
        continue;
      }
      entries.push_back({std::string(name), entry_type(own, *entry)});
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  // Whether the folder holds a folder that the guard's component names and that passes the
  // guard's own steps.
  bool guard_holds(int folder, const GlobStep& guard) {
    const GlobComponent& component = pattern_.components[guard.component];
    for (const auto& entry : named_entries(folder, {&component})) {
      if (entry.type != EntryType::Dir || !component.matches(decode_lossy(entry.name))) {
        continue;
      }
      base::UniqueFd inner(
          ::openat(folder, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!inner.valid()) {
        continue;
      }
      bool holds = true;
      for (std::size_t i = guard.guard_begin; holds && i < guard.guard_end; ++i) {
        const GlobStep& step = pattern_.guards[i];
        holds = step.kind != StepKind::Guard || guard_holds(inner.get(), step);
      }
      if (holds) {
        return true;
      }
    }
    return false;
  }

  // Records a match under its canonical path, once; false once the limit is reached.
  bool emit(const Place& place, const fs::path& full) {
    std::string relative = place.path;
    if (place.type == EntryType::Link) {
      // Only the final entry can be a link (the walk never passes through one), so every other
      // path is canonical as it stands. A link is reported under its target, and only when the
      // target lies inside the root.
      std::error_code error;
      const fs::path canonical = fs::canonical(full, error);
      if (error || !lies_inside(canonical, root_)) {
        return true;
      }
      if (off_limits_ && lies_inside(canonical, *off_limits_)) {
        return true;
      }
      relative = fs::relative(canonical, root_, error).generic_string();
      if (error) {
        return true;
      }
      if (relative == ".") {
        relative.clear();
      }
    }
    if (!reported_.insert(relative).second) {
      return true; // a link inside the root already led here
    }
    out_.matches.push_back(base::text::lossy_utf8(relative));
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
