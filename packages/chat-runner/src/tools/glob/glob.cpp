#include "glob/glob.hpp"

#include "base/json_writer.hpp"
#include "base/utf8.hpp"
#include "glob/glob_descriptors.hpp"
#include "glob/glob_folder.hpp"
#include "glob/glob_fs.hpp"
#include "glob/glob_guards.hpp"
#include "glob/glob_links.hpp"
#include "glob/glob_paths.hpp"
#include "glob/glob_pattern.hpp"
#include "glob/glob_step_sets.hpp"
#include "os_error.hpp"
#include "trelm_chat_runner/tools/confinement.hpp"
#include "trelm_chat_runner/tools/execute.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <utility>

namespace trelm_chat_runner::tools {
namespace fs = std::filesystem;
namespace {

using StepKind = GlobStep::Kind;

// One place the walk has still to visit: the entry `name` of the folder at `at`, or `at` itself
// when `name` is empty; with the steps that lead into it. Places below a folder share its path.
struct Place {
  NodeId at = GlobPaths::kRoot;
  std::string name;
  EntryType type = EntryType::Dir;
  StepSetId steps = StepSets::kEmpty;
  // Reached other than by going down from its folder (through a link, or by climbing).
  bool rejoined = false;

  std::size_t bytes() const { return sizeof(Place) + heap_bytes(name); }
};

// A match held in the answer: its text and the JSON value around it (and its serialised text
// beside, counted apart).
constexpr std::size_t kMatchOverhead = 64;

enum class WalkEnd { Done, Full, Stopped, OutOfDescriptors, TooMuchWork };

class RootWalk {
public:
  RootWalk(const fs::path& root, int root_fd, const GlobPattern& pattern,
           const std::optional<fs::path>& off_limits, const std::stop_token& stop, GlobCalls& calls,
           GlobMatches& out)
      : pattern_(pattern), stop_(stop), calls_(calls), work_(calls.work()), out_(out),
        paths_(work_, root, off_limits), sets_(work_), opener_(calls, paths_, root_fd),
        links_(calls, paths_, opener_, root.string()), guards_(pattern, paths_, stop, work_),
        end_(static_cast<std::uint32_t>(pattern.steps.size())), marks_(end_ + 1, 0),
        marks_held_(work_, marks_.size() * sizeof(std::uint32_t)),
        climbs_(std::any_of(pattern.steps.begin(), pattern.steps.end(),
                            [](const GlobStep& step) { return step.kind == StepKind::Climb; })) {}

  WalkEnd run() {
    push({GlobPaths::kRoot, "", EntryType::Dir, sets_.intern({0})});
    while (!todo_.empty()) {
      if (stop_.stop_requested()) {
        return WalkEnd::Stopped;
      }
      Place place = std::move(todo_.back());
      todo_.pop_back();
      work_.release(place.bytes());
      const bool room = visit(std::move(place));
      // A folder that could not be opened for want of descriptors may hold matches: no answer.
      if (calls_.shortage().error()) {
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
  void push(Place place) {
    work_.hold(place.bytes());
    todo_.push_back(std::move(place));
  }

  // Settles the place's steps, reports it when it matches, and queues the places that some step
  // goes to: the folder it climbs to, then the places below it, so that those come out first
  // and in order of name. False once the limit is reached.
  bool visit(Place place) {
    NodeId node = place.at;
    EntryType type = place.type;
    if (!place.name.empty()) {
      node = paths_.child(place.at, place.name);
      if (!paths_[node].type) {
        paths_[node].type = type;
      }
    }
    if (type == EntryType::Link) {
      const auto target = links_.target(node);
      if (!target) {
        return true;
      }
      node = *target;
      type = links_.type_at(node) == EntryType::Dir ? EntryType::Dir : EntryType::Other;
      place.rejoined = true;
    }
    const bool hidden = paths_[node].hidden;
    const bool is_dir = type == EntryType::Dir;
    GlobFolder folder(opener_, calls_, node, is_dir && !hidden);
    StepList steps = settle(sets_.steps(place.steps), is_dir, folder);
    if (steps.empty()) {
      return true; // every step that led here failed on it (a file where a folder was wanted)
    }
    if (is_dir && (place.rejoined || climbs_ || goes_on(steps))) {
      // What was looked for at a folder is not looked for again, however the walk comes back (a
      // link, a climb back from each child, a parent walked again for other steps): so every
      // walk ends, and its work grows with folders times steps, never with the ways back. A
      // folder that is only to be reported needs no memory: it is reported once anyway.
      steps = sets_.take_unseen(steps, paths_[node].seen);
      if (steps.empty()) {
        return true;
      }
    }
    if (hidden) {
      return true;
    }
    if (steps.back() == end_ && !emit(node)) {
      return false;
    }
    if (is_dir && node != GlobPaths::kRoot) {
      queue_climbs(node, steps);
    }
    if (!goes_down(steps) || folder.fd() < 0 || inside_itself(node)) {
      return true;
    }
    const NamedEntries entries = entries_for(folder, steps);
    if (work_.exceeded()) {
      return true; // run() sees the ceiling
    }
    const std::size_t first_below = todo_.size();
    std::u32string text;
    for (const auto& entry : entries.list()) {
      if (stop_.stop_requested() || work_.exceeded()) {
        return true; // run() sees the stop or the ceiling
      }
      text = decoded_name(entry.name, work_);
      const StepList next = step_into(steps, entry, text);
      if (!next.empty() && !leads_nowhere(next, entry.type)) {
        push({node, entry.name, entry.type, sets_.intern(next)});
      }
    }
    std::reverse(todo_.begin() + static_cast<std::ptrdiff_t>(first_below), todo_.end());
    return true;
  }

  // Whether the folder at `node` is one of the folders it lies in (a folder mounted inside
  // itself): its places below are then the ones above again, and the walk goes no deeper there.
  // An ancestor's identity is looked at again before it is trusted, so a folder gone and another
  // made with its number is never taken for it.
  bool inside_itself(NodeId node) {
    PathNode& place = paths_[node];
    if (place.loop_checked) {
      return place.looped;
    }
    place.loop_checked = true;
    const auto identity = place.identity;
    const auto ancestor = paths_.ancestor_same_as(node);
    if (!ancestor) {
      return false;
    }
    base::UniqueFd above = opener_.open(*ancestor);
    const bool same = above.valid() && calls_.identity(above.get()) == identity;
    opener_.keep(*ancestor, std::move(above));
    paths_[node].looped = same;
    return same;
  }

  // Adds every step reachable without moving: "**" taking no folder, "." on a folder, guards
  // that hold here, forks and jumps. What is left are the steps that move (and "matched"):
  // however many conditions a pattern strings together, each entry below is tested against those
  // alone. Each step is taken once, whatever leads to it again.
  StepList settle(std::span<const std::uint32_t> from, bool is_dir, GlobFolder& folder) {
    const auto& steps = pattern_.steps;
    ++generation_;
    StepList reached;
    const auto reach = [&](std::uint32_t position) {
      if (marks_[position] != generation_) {
        marks_[position] = generation_;
        reached.push_back(position);
      }
    };
    for (const std::uint32_t position : from) {
      reach(position);
    }
    for (std::size_t i = 0; i < reached.size(); ++i) {
      const std::uint32_t position = reached[i];
      if (position == end_) {
        continue;
      }
      const GlobStep& step = steps[position];
      switch (step.kind) {
      case StepKind::Recursive:
        reach(position + 1);
        break;
      case StepKind::RequireDir:
        if (is_dir) {
          reach(position + 1);
        }
        break;
      case StepKind::Guard:
        if (is_dir && guards_.holds(folder, position)) {
          reach(position + 1);
        }
        break;
      case StepKind::Fork:
        reach(position + 1);
        reach(static_cast<std::uint32_t>(step.target));
        break;
      case StepKind::Jump:
        reach(static_cast<std::uint32_t>(step.target));
        break;
      case StepKind::Match:
      case StepKind::Climb:
        break;
      }
    }
    work_.steps(reached.size());
    std::erase_if(reached, [&](std::uint32_t position) {
      return position < end_ && steps[position].kind != StepKind::Match &&
             steps[position].kind != StepKind::Recursive && steps[position].kind != StepKind::Climb;
    });
    // A sort goes over them about log n times, each time for about a quarter of what settling
    // one costs.
    work_.steps(reached.size() * (std::bit_width(reached.size()) - 1) / 4);
    std::sort(reached.begin(), reached.end());
    return reached;
  }

  // The folders above the place that its Climb steps go to, each with the steps after those
  // climbs: reached other than by going down, so they are queued as places rejoined. Never above
  // the root.
  void queue_climbs(NodeId node, const StepList& steps) {
    std::vector<std::pair<NodeId, StepList>> above; // a few: one a distinct climb
    for (const std::uint32_t position : steps) {
      if (position >= end_ || pattern_.steps[position].kind != StepKind::Climb) {
        continue;
      }
      const std::size_t levels = pattern_.steps[position].levels;
      if (levels > paths_[node].depth) {
        continue;
      }
      const NodeId to = paths_.ancestor(node, levels);
      const auto same = std::find_if(above.begin(), above.end(),
                                     [to](const auto& climb) { return climb.first == to; });
      if (same == above.end()) {
        above.push_back({to, {position + 1}});
      } else {
        same->second.push_back(position + 1); // ascending, as `steps` is
      }
    }
    // Queued in reverse so that the nearest comes out first.
    for (auto climb = above.rbegin(); climb != above.rend(); ++climb) {
      push({climb->first, "", EntryType::Dir, sets_.intern(climb->second), true});
    }
  }

  // Whether every step is one that a file (not a folder, not a link that may lead to one) fails.
  bool leads_nowhere(const StepList& steps, EntryType type) const {
    return type == EntryType::Other &&
           std::all_of(steps.begin(), steps.end(),
                       [this](std::uint32_t position) { return pattern_.needs_folder[position]; });
  }

  // Whether anything but reporting the place is left to do there.
  bool goes_on(const StepList& steps) const { return steps.front() != end_; }

  bool goes_down(const StepList& steps) const {
    return std::any_of(steps.begin(), steps.end(), [this](std::uint32_t position) {
      return position < end_ && (pattern_.steps[position].kind == StepKind::Match ||
                                 pattern_.steps[position].kind == StepKind::Recursive);
    });
  }

  // The steps that go one level down into `entry` (whose name patterns see as `text`). A link
  // may lead to a folder: "**" goes into it too, and finds out once the link is followed.
  StepList step_into(const StepList& steps, const GlobEntry& entry, const std::u32string& text) {
    work_.steps(steps.size());
    StepList next; // ascending: each step gives itself or the one after it
    const auto add = [&next](std::uint32_t position) {
      if (next.empty() || next.back() != position) {
        next.push_back(position);
      }
    };
    for (const std::uint32_t position : steps) {
      if (position == end_) {
        continue;
      }
      const GlobStep& step = pattern_.steps[position];
      if (step.kind == StepKind::Recursive && entry.type != EntryType::Other) {
        add(position);
      } else if (step.kind == StepKind::Match &&
                 name_matches(pattern_.components[step.component], text, work_)) {
        add(position + 1);
      }
    }
    return next;
  }

  // The entries the steps may go into, in order of name.
  NamedEntries entries_for(GlobFolder& folder, const StepList& steps) const {
    std::vector<const GlobComponent*> named;
    bool recursive = false;
    for (const std::uint32_t position : steps) {
      if (position == end_) {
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
  bool emit(NodeId node) {
    if (std::exchange(paths_[node].reported, true)) {
      return true; // a link or a climb inside the root already led here
    }
    const std::string path = paths_.relative(node);
    work_.bytes(path.size());
    std::string relative = base::utf8::lossy(path);
    // The answer holds the match twice once the session serialises it for the tunnel.
    work_.hold(kMatchOverhead + relative.size() + base::json::string_length(relative));
    out_.matches.push_back(std::move(relative));
    if (out_.matches.size() == FS_GLOB_MAX_MATCHES) {
      out_.truncated = true;
      return false;
    }
    return true;
  }

  const GlobPattern& pattern_;
  const std::stop_token& stop_;
  GlobCalls& calls_;
  GlobWork& work_;
  GlobMatches& out_;
  GlobPaths paths_;
  StepSets sets_;
  FolderOpener opener_;
  LinkResolver links_;
  GuardCheck guards_;
  const std::uint32_t end_; // the step index that means "matched"
  // Which steps settle() has reached for the place at hand: those marked with this generation.
  std::vector<std::uint32_t> marks_;
  GlobHeld marks_held_;
  std::uint32_t generation_ = 0;
  const bool climbs_;
  std::vector<Place> todo_;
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

// The compiled pattern held while a root is walked, and the matchers its components build on the
// way (each held by the test that built it), given back when the root is done.
class PatternHeld {
public:
  PatternHeld(GlobWork& work, const GlobPattern& pattern)
      : work_(work), pattern_(pattern), bytes_(pattern.bytes()) {
    work_.hold(bytes_);
  }
  ~PatternHeld() { work_.release(bytes_ + pattern_.matcher_bytes()); }
  PatternHeld(const PatternHeld&) = delete;
  PatternHeld& operator=(const PatternHeld&) = delete;

private:
  GlobWork& work_;
  const GlobPattern& pattern_;
  std::size_t bytes_;
};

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
  GlobFs system;
  return glob_workspaces(workspaces, pattern, off_limits, stop, work, system);
}

base::Result<GlobMatches> glob_workspaces(const std::vector<fs::path>& workspaces,
                                          std::string_view pattern,
                                          const std::optional<fs::path>& off_limits,
                                          const std::stop_token& stop, GlobWork& work,
                                          GlobFs& system) {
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
  GlobCalls calls(system, work, shortage, stop);
  for (const auto& configured : workspaces) {
    const auto canonical = calls.canonical_root(configured);
    if (work.exceeded()) {
      return base::Err{stopped_text(work.exceeded_text())};
    }
    if (shortage.error()) {
      return base::Err{stopped_text(os_error_text(*shortage.error()))};
    }
    if (calls.paths_stopped()) {
      return base::Err{std::string("background task failed")};
    }
    if (!canonical) {
      continue;
    }
    const fs::path root(*canonical);
    // Positions count from the start of the root's text joined with the pattern.
    const std::string root_text = root.string();
    const std::size_t offset = decode_lossy(root_text).size() + (root_text.ends_with('/') ? 0 : 1);
    work.pattern(pattern.size());
    auto compiled = compile_glob(pattern, offset);
    if (!compiled) {
      return base::Err{"invalid glob pattern: " + compiled.error()};
    }
    if (compiled->matches_nothing) {
      continue;
    }
    const PatternHeld pattern_held(work, *compiled);
    if (work.exceeded()) {
      return base::Err{stopped_text(work.exceeded_text())};
    }
    auto [root_fd, error] = calls.open_root(root.string());
    if (work.exceeded()) {
      return base::Err{stopped_text(work.exceeded_text())};
    }
    if (!root_fd.valid()) {
      if (shortage.error()) {
        return base::Err{stopped_text(os_error_text(*shortage.error()))};
      }
      continue;
    }
    switch (RootWalk(root, root_fd.get(), *compiled, off_limits, stop, calls, found).run()) {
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
