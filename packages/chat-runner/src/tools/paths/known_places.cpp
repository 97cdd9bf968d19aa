/*
 * Keeps the places a resolution meets in a deque, each a name under its parent's id, made once by
 * child(). kind() looks a place up only the first time it is asked: look_up() opens the parent
 * through open(), tries the name as a folder, and falls back to stat on ENOTDIR. open() climbs to
 * the nearest kept descriptor (or "/") and walks down, and keep() holds at most six descriptors,
 * dropping the one used longest ago. Components, entries, listings and system calls go through the
 * shared counter, and bytes held are summed in held_ and given back in the destructor. Once a
 * count says no, exceeded_ stays set and nothing more is looked up.
 */
#include "paths/known_places.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>

namespace trelm_chat_runner::tools {
namespace {

// Descriptors kept beside the ones in use: a resolution moves one component at a time, so the
// place wanted next is nearly always one of the last few.
constexpr std::size_t kKeptFolders = 6;
// Components walked between two looks at the stop request.
constexpr std::size_t kComponentsPerStopCheck = 256;
// A place's map entry and bucket beside the place itself.
constexpr std::size_t kPlaceOverhead = 64;

// EMFILE is this process's limit and ENFILE the system's; only these make a retry after closing
// kept descriptors worth trying.
bool out_of_descriptors(int error) {
  return error == EMFILE || error == ENFILE;
}

} // namespace

KnownPlaces::KnownPlaces(ResolutionFs& fs, ResolutionCounter& counter, std::stop_token stop)
    : fs_(fs), counter_(counter), stop_(std::move(stop)) {
  // Place 0 is "/", known as a folder without a lookup; its parent is itself, so walks up the
  // parents stop there.
  places_.emplace_back().kind = PlaceKind::Folder;
  held(sizeof(Place));
}

KnownPlaces::~KnownPlaces() {
  counter_.release(held_);
}

std::optional<PlaceId> KnownPlaces::child(PlaceId parent, std::string_view name) {
  const ChildName key{parent, name};
  const auto found = children_.find(key);
  counter_.probes(bucket_probes(children_, key));
  if (found != children_.end()) {
    return found->second;
  }
  // The place is counted as held before it is made; when the counter refuses, no place is added.
  if (!held(sizeof(Place) + kPlaceOverhead + name.size())) {
    return std::nullopt;
  }
  const auto made = static_cast<PlaceId>(places_.size());
  Place& place = places_.emplace_back();
  place.parent = parent;
  place.name = name;
  // The key's view points at the name stored in the deque, which never moves, not at the caller's
  // text.
  children_.emplace(ChildName{parent, place.name}, made);
  counter_.probes(bucket_probes(children_, key));
  return made;
}

std::string KnownPlaces::text(PlaceId place) const {
  std::vector<PlaceId> chain;
  // E.g. "b" under "a" under "/" gives the chain [b, a], which is appended in reverse as "/a/b".
  for (PlaceId at = place; at != kTop; at = places_[at].parent) {
    chain.push_back(at);
  }
  if (chain.empty()) {
    return "/";
  }
  std::string path;
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    path += '/';
    path += places_[*at].name;
  }
  return path;
}

PlaceKind KnownPlaces::kind(PlaceId place) {
  // Past the bound, an unlooked place stays Unknown rather than being looked up.
  if (places_[place].kind == PlaceKind::Unknown && !exceeded_) {
    look_up(place);
  }
  return places_[place].kind;
}

void KnownPlaces::look_up(PlaceId place) {
  Place& entry = places_[place];
  // The parent's kind is read as stored: a parent still Unknown also counts as no folder here.
  if (places_[entry.parent].kind != PlaceKind::Folder) {
    entry.kind = PlaceKind::Failed;
    entry.error = ENOTDIR;
    return;
  }
  base::UniqueFd dir = open(entry.parent);
  if (!dir.valid()) {
    // When the walk stopped on a count, the place stays Unknown instead of being marked Failed.
    if (!exceeded_) {
      entry.kind = PlaceKind::Failed;
      entry.error = errno;
    }
    return;
  }
  // One call answers for a folder, the common case; a link or a file needs a second look.
  base::UniqueFd found(
      counted_open([&] { return fs_.open_folder(dir.get(), entry.name.c_str()); }));
  // errno is taken before keep(), whose closing of a descriptor may change it.
  const int error = found.valid() ? 0 : errno;
  if (found.valid()) {
    entry.kind = PlaceKind::Folder;
    keep(place, std::move(found));
  } else if (error == ENOTDIR) {
    counter_.system_call();
    struct stat info {};
    if (fs_.stat_at(dir.get(), entry.name.c_str(), info) != 0) {
      entry.kind = PlaceKind::Failed;
      entry.error = errno;
    } else {
      entry.kind = S_ISLNK(info.st_mode)   ? PlaceKind::Link
                   : S_ISDIR(info.st_mode) ? PlaceKind::Folder
                                           : PlaceKind::Other;
    }
  } else if (error == ENOENT) {
    entry.kind = PlaceKind::Missing;
  } else {
    entry.kind = PlaceKind::Failed;
    entry.error = error;
  }
  // The parent's descriptor goes back into the kept set for the next lookup nearby.
  keep(entry.parent, std::move(dir));
}

KnownPlaces::Target KnownPlaces::target(PlaceId link) {
  if (const auto found = targets_.find(link); found != targets_.end()) {
    return {found->second};
  }
  const PlaceId folder = places_[link].parent;
  base::UniqueFd dir = open(folder);
  if (!dir.valid()) {
    // ECANCELED marks a walk ended by a count; otherwise the errno of the failed open is passed
    // on.
    return {{}, exceeded_ ? ECANCELED : errno};
  }
  // Such a link names what some process holds open (the runner's own kept folders among them):
  // it is not followed, as the kernel's own lookups that refuse magic links answer.
  counter_.system_call();
  if (fs_.is_process_files(dir.get())) {
    keep(folder, std::move(dir));
    return {{}, ELOOP};
  }
  counter_.system_call();
  std::array<char, PATH_MAX> buffer{};
  const ssize_t size =
      fs_.read_link(dir.get(), places_[link].name.c_str(), buffer.data(), buffer.size());
  const int error = size < 0 ? errno : 0;
  keep(folder, std::move(dir));
  if (size < 0) {
    return {{}, error};
  }
  // The system never makes a link with an empty target, nor one it could not read back whole.
  if (size == 0 || static_cast<std::size_t>(size) >= buffer.size()) {
    // A read that fills the buffer may have been cut short, so it counts as too long.
    return {{}, size == 0 ? ENOENT : ENAMETOOLONG};
  }
  const auto length = static_cast<std::size_t>(size);
  if (!held(length + kPlaceOverhead)) {
    return {{}, ECANCELED};
  }
  // The returned view stays valid: unordered_map elements keep their address while others are
  // added.
  return {targets_.emplace(link, std::string(buffer.data(), length)).first->second};
}

base::UniqueFd KnownPlaces::open(PlaceId place) {
  // Up to the nearest place kept open (or "/"), then down again one component at a time.
  std::vector<PlaceId> below;
  PlaceId at = place;
  std::optional<std::size_t> start;
  for (;;) {
    const auto kept = std::find_if(kept_.begin(), kept_.end(),
                                   [at](const Kept& entry) { return entry.place == at; });
    if (kept != kept_.end()) {
      start = static_cast<std::size_t>(kept - kept_.begin());
      break;
    }
    if (at == kTop) {
      break;
    }
    below.push_back(at);
    at = places_[at].parent;
  }
  base::UniqueFd current;
  if (start) {
    // The kept descriptor is taken out of the set, so it cannot be evicted while in use.
    current = taken(*start);
  } else {
    if (!count_component()) {
      return {};
    }
    current.reset(counted_open([&] { return fs_.open_folder(AT_FDCWD, "/"); }));
    if (!current.valid()) {
      return {};
    }
  }
  base::UniqueFd anchor;
  for (auto next = below.rbegin(); next != below.rend(); ++next) {
    if (!count_component()) {
      return {};
    }
    base::UniqueFd opened(
        counted_open([&] { return fs_.open_folder(current.get(), places_[*next].name.c_str()); }));
    if (!opened.valid()) {
      const int error = errno;
      // On failure the start place's descriptor (moved to anchor after the first step) is kept
      // again, and errno is restored because keep() may close a descriptor.
      keep(at, std::move(anchor.valid() ? anchor : current));
      errno = error;
      return {};
    }
    if (!anchor.valid()) {
      anchor = std::move(current);
    }
    current = std::move(opened);
  }
  // When nothing was walked, anchor is invalid and keep() ignores it; the start descriptor is then
  // returned itself.
  keep(at, std::move(anchor));
  return current;
}

void KnownPlaces::keep(PlaceId place, base::UniqueFd fd) {
  if (!fd.valid()) {
    return;
  }
  // The clock stamps each keep; the smallest stamp is the least recently kept and is evicted
  // first.
  kept_.push_back({place, std::move(fd), ++clock_});
  if (kept_.size() > kKeptFolders) {
    kept_.erase(std::min_element(kept_.begin(), kept_.end(),
                                 [](const Kept& a, const Kept& b) { return a.used < b.used; }));
  }
}

bool KnownPlaces::give_up() {
  const bool any = !kept_.empty();
  kept_.clear();
  return any;
}

int KnownPlaces::counted_open(const std::function<int()>& call) {
  counter_.system_call();
  int fd = call();
  if (fd < 0 && out_of_descriptors(errno) && give_up()) {
    counter_.system_call();
    fd = call();
  }
  // Only the first shortage is recorded, whether the retry also failed or there was nothing to
  // give up.
  if (fd < 0 && out_of_descriptors(errno) && !shortage_) {
    shortage_ = errno;
  }
  return fd;
}

bool KnownPlaces::count_component() {
  if (!counter_.component() ||
      (++walked_ % kComponentsPerStopCheck == 0 && stop_.stop_requested())) {
    exceeded_ = true;
    errno = ECANCELED;
    return false;
  }
  return true;
}

bool KnownPlaces::count_listing(std::size_t folder_bytes) {
  return said_yes(counter_.listing(folder_bytes));
}

bool KnownPlaces::count_listing_call() {
  counter_.system_call();
  return said_yes(!exceeded_);
}

bool KnownPlaces::count_entry(std::size_t name_bytes) {
  return said_yes(counter_.entry(name_bytes) &&
                  (++entries_read_ % kComponentsPerStopCheck != 0 || !stop_.stop_requested()));
}

std::size_t KnownPlaces::folder_size(int fd) {
  counter_.system_call();
  return fs_.folder_size(fd);
}

void KnownPlaces::release(std::size_t bytes) {
  // Clamped so that releasing more than is held cannot wrap held_ below zero.
  bytes = std::min(bytes, held_);
  held_ -= bytes;
  counter_.release(bytes);
}

bool KnownPlaces::said_yes(bool yes) {
  if (!yes) {
    exceeded_ = true;
    errno = ECANCELED;
  }
  return yes;
}

bool KnownPlaces::held(std::size_t bytes) {
  // held_ grows whether or not the counter agrees, and the destructor gives back held_ whole.
  held_ += bytes;
  if (!counter_.hold(bytes)) {
    exceeded_ = true;
    return false;
  }
  return true;
}

base::UniqueFd KnownPlaces::taken(std::size_t kept) {
  base::UniqueFd fd = std::move(kept_[kept].fd);
  kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(kept));
  return fd;
}

} // namespace trelm_chat_runner::tools
