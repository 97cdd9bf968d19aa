#include "paths/path_resolution.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace trelm_chat_runner::tools {
namespace {

// As many links in one resolution as the system follows.
constexpr std::uint32_t kMaxLinks = 40;
// What one remembered link holds: its entry and bucket.
constexpr std::size_t kOutcomeBytes = 64;

// Whether `rest`, what follows a component, asks that component to be a folder, as canonicalisation
// asks: slashes and nothing more, or a "." or ".." before any name. `slash_before`: the component
// ends just before `rest` with a slash of its own.
//
// A link's target that ends with such a rest asks it of its last component whatever follows the
// link: "/" or nothing follows there, and a name looked up there fails the same way for a place
// that is no folder. So what a link leads to never depends on the text around it.
bool asks_for_folder(std::string_view rest, bool slash_before) {
  if (!slash_before && !rest.starts_with('/')) {
    return false;
  }
  std::size_t at = 0;
  for (;;) {
    while (at < rest.size() && rest[at] == '/') {
      ++at;
    }
    if (at == rest.size()) {
      return true;
    }
    if (rest[at] != '.') {
      return false;
    }
    ++at;
    if (at == rest.size()) {
      return true; // "/."
    }
    if (rest[at] == '/') {
      continue; // "/./": what follows decides
    }
    return rest[at] == '.' && (at + 1 == rest.size() || rest[at + 1] == '/'); // "/.."
  }
}

} // namespace

// One resolution under way.
struct PathResolver::Walk {
  PlaceId at = KnownPlaces::kTop;
  std::vector<Segment> segments; // the path itself first, then the targets being followed
  std::uint32_t links = 0;       // links followed so far
  // The path's last component is under way (itself or the link it names).
  bool final = false;
  PlaceId final_folder = KnownPlaces::kTop;
  bool final_is_link = false;
  std::size_t resolved_bytes = 0;
  PlaceId resolved_place = KnownPlaces::kTop;
  std::vector<Step>* steps = nullptr;
};

PathResolver::PathResolver(ResolutionFs& fs, ResolutionCounter& counter, std::stop_token stop)
    : places_(fs, counter, stop), counter_(counter), stop_(std::move(stop)) {}

PathResolver::~PathResolver() {
  counter_.release(held_);
}

Resolution PathResolver::resolve(std::string_view absolute) {
  if (!absolute.starts_with('/')) {
    Resolution none;
    none.place = base::Err{ENOENT};
    return none;
  }
  return run(KnownPlaces::kTop, absolute, false, {});
}

Resolution PathResolver::resolve_from(PlaceId folder, std::string_view relative,
                                      std::uint32_t links_before, std::vector<Step>* steps) {
  Walk walk;
  walk.links = links_before;
  walk.steps = steps;
  return run(folder, relative, true, std::move(walk));
}

std::optional<std::string> PathResolver::canonical(const std::filesystem::path& path) {
  std::error_code error;
  const auto absolute =
      path.empty() ? std::filesystem::path() : std::filesystem::absolute(path, error);
  if (absolute.empty() || error) {
    return std::nullopt;
  }
  const Resolution resolved = resolve(absolute.native());
  if (!resolved.place) {
    return std::nullopt;
  }
  return text(*resolved.place);
}

std::optional<std::string> PathResolver::weakly_canonical(std::string_view absolute) {
  const Resolution resolved = resolve(absolute);
  if (resolved.place) {
    return text(*resolved.place);
  }
  const int error = resolved.place.error();
  if (halted_ || (error != ENOENT && error != ENOTDIR)) {
    return std::nullopt;
  }
  std::string_view rest = absolute.substr(resolved.resolved_bytes);
  while (rest.starts_with('/')) {
    rest.remove_prefix(1);
  }
  return (std::filesystem::path(text(resolved.resolved_place)) / std::filesystem::path(rest))
      .lexically_normal()
      .string();
}

std::optional<PathResolver::Halt> PathResolver::halted() const {
  if (halted_ || !places_.exceeded()) {
    return halted_;
  }
  return stop_.stop_requested() ? Halt::Stopped : Halt::Exceeded;
}

Resolution PathResolver::run(PlaceId start, std::string_view text, bool slash_before, Walk walk) {
  if (stop_.stop_requested() || places_.exceeded()) {
    stopped();
  }
  if (halted_) {
    return halt();
  }
  walk.at = start;
  walk.segments = {{text}};
  walk.resolved_place = start;
  if (slash_before && asks_for_folder(text, true)) {
    if (const int error = must_be_folder(start)) {
      return ended(walk, error);
    }
  }
  for (;;) {
    Segment& segment = walk.segments.back();
    while (segment.pos < segment.text.size() && segment.text[segment.pos] == '/') {
      ++segment.pos;
    }
    if (segment.pos == segment.text.size()) {
      if (walk.segments.size() == 1) {
        break;
      }
      // A link's target is done: the link leads here, whatever text comes after it.
      remember(*segment.link,
               {Outcome::Kind::Reached, walk.at, 0, walk.links - segment.links_before});
      walk.segments.pop_back();
      if (const int error = placed(walk, walk.segments.back().pos)) {
        return ended(walk, error);
      }
      continue;
    }
    const std::size_t begin = segment.pos;
    const std::size_t end = std::min(segment.text.find('/', begin), segment.text.size());
    const std::string_view name = segment.text.substr(begin, end - begin);
    segment.pos = end;
    if (!counted()) {
      return halt();
    }
    const std::size_t depth = walk.segments.size();
    if (depth == 1) {
      walk.resolved_bytes = begin;
      walk.resolved_place = walk.at;
    }
    if (name == "." || name == "..") {
      if (name == "..") {
        walk.at = places_.parent(walk.at);
      }
      if (depth == 1) {
        passed(walk, end);
      }
      continue;
    }
    walk.final = walk.final || (depth == 1 && end == segment.text.size());
    if (const int error = step(walk, name)) {
      return halted_ ? halt() : ended(walk, error);
    }
    // A link followed anew goes on in its target; one known, or any other entry, is placed.
    if (walk.segments.size() == depth) {
      if (const int error = placed(walk, end)) {
        return ended(walk, error);
      }
    }
  }
  Resolution resolved;
  resolved.place = walk.at;
  return resolved;
}

int PathResolver::step(Walk& walk, std::string_view name) {
  const auto child = places_.child(walk.at, name);
  const PlaceKind kind = child ? places_.kind(*child) : PlaceKind::Unknown;
  if (places_.exceeded()) {
    return stopped();
  }
  if (walk.final && walk.segments.size() == 1) {
    walk.final_folder = walk.at;
    walk.final_is_link = kind == PlaceKind::Link;
  }
  switch (kind) {
  case PlaceKind::Folder:
  case PlaceKind::Other:
    walk.at = *child;
    return 0;
  case PlaceKind::Link:
    return follow(walk, *child);
  case PlaceKind::Missing:
    return ENOENT;
  case PlaceKind::Failed:
    return places_.error(*child);
  case PlaceKind::Unknown:
    break;
  }
  return ECANCELED;
}

int PathResolver::follow(Walk& walk, PlaceId link) {
  const std::uint32_t before = walk.links;
  if (const auto known = outcomes_.find(link); known != outcomes_.end()) {
    const Outcome outcome = known->second;
    switch (outcome.kind) {
    case Outcome::Kind::Reached:
      if (before + outcome.links > kMaxLinks) {
        return ELOOP;
      }
      walk.links = before + outcome.links;
      walk.at = outcome.place;
      return 0;
    case Outcome::Kind::Failed:
      return before + outcome.links > kMaxLinks ? ELOOP : outcome.error;
    case Outcome::Kind::Looped:
      if (before >= outcome.links) {
        return ELOOP;
      }
      break; // with fewer links before it, it may end: followed anew
    }
  }
  if (before >= kMaxLinks) {
    return ELOOP;
  }
  const auto target = places_.target(link);
  if (places_.exceeded()) {
    return stopped();
  }
  if (target.error == EINVAL || target.error == ENOENT) {
    // It was a link when looked at and is none now, or is gone: it changed while it was read. What
    // is there now is for the caller to find (nothing, or the entry to try again), not a link.
    if (walk.final && walk.segments.size() == 1) {
      walk.final_is_link = false;
    }
    places_.changed(link);
    return ENOENT;
  }
  if (target.error != 0) {
    remember(link, {Outcome::Kind::Failed, KnownPlaces::kTop, target.error, 1});
    return target.error;
  }
  walk.links = before + 1;
  walk.segments.push_back({target.text, 0, link, before});
  if (target.text.starts_with('/')) {
    walk.at = KnownPlaces::kTop;
  }
  return 0;
}

int PathResolver::placed(Walk& walk, std::size_t end) {
  if (walk.segments.size() == 1) {
    passed(walk, end);
  }
  const Segment& segment = walk.segments.back();
  if (!asks_for_folder(segment.text.substr(segment.pos), false)) {
    return 0;
  }
  return must_be_folder(walk.at);
}

void PathResolver::passed(Walk& walk, std::size_t end) {
  walk.resolved_bytes = end;
  walk.resolved_place = walk.at;
  if (walk.steps != nullptr) {
    walk.steps->push_back({walk.at, walk.links});
  }
}

int PathResolver::must_be_folder(PlaceId place) {
  return places_.kind(place) == PlaceKind::Folder ? 0 : ENOTDIR;
}

Resolution PathResolver::ended(Walk& walk, int error) {
  if (halted_) {
    return halt();
  }
  // The links under way led to this end, whatever text comes after them; a loop only with as
  // many links before them, or more.
  for (auto segment = walk.segments.rbegin(); segment != walk.segments.rend(); ++segment) {
    if (!segment->link) {
      continue;
    }
    remember(*segment->link, error == ELOOP ? Outcome{Outcome::Kind::Looped, KnownPlaces::kTop, 0,
                                                      segment->links_before}
                                            : Outcome{Outcome::Kind::Failed, KnownPlaces::kTop,
                                                      error, walk.links - segment->links_before});
  }
  Resolution resolved;
  resolved.place = base::Err{error};
  if (walk.final) {
    resolved.folder = walk.final_folder;
    resolved.final_is_link = walk.final_is_link;
  }
  resolved.resolved_bytes = walk.resolved_bytes;
  resolved.resolved_place = walk.resolved_place;
  return resolved;
}

Resolution PathResolver::halt() {
  Resolution halted;
  halted.place = base::Err{ECANCELED};
  return halted;
}

bool PathResolver::counted() {
  if (!places_.count_component()) {
    stopped();
    return false;
  }
  return true;
}

int PathResolver::stopped() {
  if (!halted_) {
    halted_ = stop_.stop_requested() ? Halt::Stopped : Halt::Exceeded;
  }
  return ECANCELED;
}

void PathResolver::remember(PlaceId link, const Outcome& outcome) {
  const auto [entry, made] = outcomes_.try_emplace(link, outcome);
  if (!made) {
    entry->second = outcome;
    return;
  }
  held_ += kOutcomeBytes;
  if (!counter_.hold(kOutcomeBytes)) {
    stopped();
  }
}

} // namespace trelm_chat_runner::tools
