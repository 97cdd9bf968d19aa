#include "glob.hpp"

#include "base/utf8.hpp"
#include "glob_folder.hpp"
#include "glob_guards.hpp"
#include "glob_pattern.hpp"
#include "os_error.hpp"
#include "trelm_chat_runner/tools/confinement.hpp"
#include "trelm_chat_runner/tools/execute.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace trelm_chat_runner::tools {
namespace fs = std::filesystem;
namespace {

using StepKind = GlobStep::Kind;
// Step indexes, sorted and unique; the index one past the last step means "matched".
using Positions = std::vector<std::size_t>;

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

// One place the walk has still to visit, with the steps that lead into it.
struct Place {
  std::string path; // below the root, "/"-separated, canonical; "" for the root itself
  EntryType type = EntryType::Dir;
  Positions positions;
  // Reached other than by going down from its folder (through a link, or by climbing).
  bool rejoined = false;
};

enum class WalkEnd { Done, Full, Stopped, OutOfDescriptors, TooMuchWork };

// The folder that holds a place ("" for a place right below the root).
std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

class RootWalk {
public:
  RootWalk(const fs::path& root, int root_fd, const GlobPattern& pattern,
           const std::optional<fs::path>& off_limits, const std::stop_token& stop,
           DescriptorShortage& shortage, GlobWork& work, GlobMatches& out)
      : root_(root), root_fd_(root_fd), pattern_(pattern), off_limits_(off_limits), stop_(stop),
        shortage_(shortage), work_(work), out_(out), guards_(pattern, off_limits, stop, work),
        climbs_(std::any_of(pattern.steps.begin(), pattern.steps.end(),
                            [](const GlobStep& step) { return step.kind == StepKind::Climb; })) {}

  WalkEnd run() {
    std::vector<Place> todo;
    todo.push_back({"", EntryType::Dir, {0}});
    while (!todo.empty()) {
      if (stop_.stop_requested()) {
        return WalkEnd::Stopped;
      }
      Place place = std::move(todo.back());
      todo.pop_back();
      const bool room = visit(std::move(place), todo);
      // A folder that could not be opened for want of descriptors may hold matches: no answer.
      if (shortage_.error()) {
        return WalkEnd::OutOfDescriptors;
      }
      if (work_.exceeded()) {
        return WalkEnd::TooMuchWork;
      }
      if (!room) {
        return WalkEnd::Full;
      }
    }
    return stop_.stop_requested() ? WalkEnd::Stopped : WalkEnd::Done;
  }

private:
  // Settles the place's steps, reports it when it matches, and queues the places that some step
  // goes to: the folders it climbs to, then the places below it, so that those come out first
  // and in order of name. False once the limit is reached.
  bool visit(Place place, std::vector<Place>& todo) {
    if (place.type == EntryType::Link) {
      if (!follow_link(place)) {
        return true;
      }
      place.rejoined = true;
    }
    const fs::path full = place.path.empty() ? root_ : root_ / place.path;
    const bool hidden = off_limits_ && lies_inside(full, *off_limits_);
    const bool is_dir = place.type == EntryType::Dir;
    GlobFolder folder(root_fd_, place.path, is_dir && !hidden, shortage_, work_);
    Positions positions = settle(std::move(place.positions), is_dir, folder, full);
    if (positions.empty()) {
      return true; // every step that led here failed on it (a file where a folder was wanted)
    }
    const bool may_have_been_here = place.rejoined || climbs_;
    if (is_dir && (may_have_been_here || goes_on(positions))) {
      // What was looked for at a folder is not looked for again, however the walk comes back (a
      // link, a climb back from each child, a parent walked again for other steps): so every
      // walk ends, and its work grows with folders times steps, never with the ways back. A
      // folder that is only to be reported needs no memory: it is reported once anyway.
      const auto identity = folder.identity();
      if (identity) {
        positions = take_unseen(positions, seen_[*identity]);
        if (positions.empty()) {
          return true;
        }
      } else if (may_have_been_here) {
        return true; // the walk cannot tell whether it was here; nothing here can be listed
      }
    }
    if (hidden) {
      return true;
    }
    if (positions.back() == pattern_.steps.size() && !emit(place.path)) {
      return false;
    }
    if (is_dir && !place.path.empty()) {
      queue_climbs(place.path, positions, todo);
    }
    if (!goes_down(positions) || folder.fd() < 0) {
      return true;
    }
    std::vector<Place> below;
    const NamedEntries entries = entries_for(folder, positions);
    if (work_.exceeded()) {
      return true; // run() sees the ceiling
    }
    for (const auto& entry : entries.list()) {
      if (stop_.stop_requested()) {
        return true; // run() sees the stop
      }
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

  // Adds every step reachable without moving: "**" taking no folder, "." on a folder, guards
  // that hold here, forks and jumps. A step only ever leads to a later one, so one pass in order
  // suffices. What is left are the steps that move (and "matched"): however many conditions a
  // pattern strings together, each entry below is tested against those alone.
  Positions settle(Positions positions, bool is_dir, GlobFolder& folder, const fs::path& full) {
    const auto& steps = pattern_.steps;
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const std::size_t position = positions[i];
      if (position == steps.size()) {
        continue;
      }
      const GlobStep& step = steps[position];
      switch (step.kind) {
      case StepKind::Recursive:
        add_position(positions, position + 1);
        break;
      case StepKind::RequireDir:
        if (is_dir) {
          add_position(positions, position + 1);
        }
        break;
      case StepKind::Guard:
        if (is_dir && guards_.holds(folder, full, position)) {
          add_position(positions, position + 1);
        }
        break;
      case StepKind::Fork:
        add_position(positions, position + 1);
        add_position(positions, step.target);
        break;
      case StepKind::Jump:
        add_position(positions, step.target);
        break;
      case StepKind::Match:
      case StepKind::Climb:
        break;
      }
    }
    std::erase_if(positions, [&](std::size_t position) {
      return position < steps.size() && steps[position].kind != StepKind::Match &&
             steps[position].kind != StepKind::Recursive && steps[position].kind != StepKind::Climb;
    });
    return positions;
  }

  // The folder above the place, with the step after each Climb step there: reached other than
  // by going down, so it is queued as a place rejoined. Never above the root.
  void queue_climbs(const std::string& path, const Positions& positions,
                    std::vector<Place>& todo) const {
    Place above{parent_of(path), EntryType::Dir, {}, true};
    for (std::size_t position : positions) {
      if (position < pattern_.steps.size() && pattern_.steps[position].kind == StepKind::Climb) {
        above.positions.push_back(position + 1); // ascending, as `positions` is
      }
    }
    if (!above.positions.empty()) {
      todo.push_back(std::move(above));
    }
  }

  // Whether anything but reporting the place is left to do there.
  bool goes_on(const Positions& positions) const {
    return positions.front() != pattern_.steps.size();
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
  Positions step_into(const Positions& positions, const GlobEntry& entry) const {
    Positions next;
    for (std::size_t position : positions) {
      if (position == pattern_.steps.size()) {
        continue;
      }
      const GlobStep& step = pattern_.steps[position];
      if (step.kind == StepKind::Recursive && entry.type != EntryType::Other) {
        add_position(next, position);
      } else if (step.kind == StepKind::Match &&
                 pattern_.components[step.component].matches(entry.text)) {
        add_position(next, position + 1);
      }
    }
    return next;
  }

  // The entries the steps may go into, in order of name.
  NamedEntries entries_for(GlobFolder& folder, const Positions& positions) const {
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
      return true; // a link or a climb inside the root already led here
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
  DescriptorShortage& shortage_;
  GlobWork& work_;
  GlobMatches& out_;
  GuardCheck guards_;
  const bool climbs_;
  std::unordered_set<std::string> reported_;
  std::unordered_map<FolderId, Positions, FolderIdHash> seen_;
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

std::string stopped_text(const std::string& why) {
  return "glob search stopped: " + why;
}

} // namespace

base::Result<GlobMatches> glob_workspaces(const std::vector<fs::path>& workspaces,
                                          std::string_view pattern,
                                          const std::optional<fs::path>& off_limits,
                                          const std::stop_token& stop) {
  GlobWork work;
  return glob_workspaces(workspaces, pattern, off_limits, stop, work);
}

base::Result<GlobMatches> glob_workspaces(const std::vector<fs::path>& workspaces,
                                          std::string_view pattern,
                                          const std::optional<fs::path>& off_limits,
                                          const std::stop_token& stop, GlobWork& work) {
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
  DescriptorShortage shortage;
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
      shortage.note(errno);
      if (shortage.error()) {
        return base::Err{stopped_text(os_error_text(*shortage.error()))};
      }
      continue;
    }
    switch (
        RootWalk(root, root_fd.get(), *compiled, off_limits, stop, shortage, work, found).run()) {
    case WalkEnd::Done:
      break;
    case WalkEnd::Full:
      return found;
    case WalkEnd::Stopped:
      return base::Err{std::string("background task failed")};
    case WalkEnd::OutOfDescriptors:
      return base::Err{stopped_text(os_error_text(*shortage.error()))};
    case WalkEnd::TooMuchWork:
      return base::Err{stopped_text(work.exceeded_text())};
    }
  }
  return found;
}

} // namespace trelm_chat_runner::tools
