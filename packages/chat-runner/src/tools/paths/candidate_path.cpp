#include "paths/candidate_path.hpp"

#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "folder_entries.hpp"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace trelm_chat_runner::tools {
namespace {

// Folders whose descriptors one walk keeps at most: a very deep tree gives some back (and opens
// them again by path when needed) rather than use up the process's descriptors.
constexpr std::size_t kMaxOpenFolders = 64;

bool holds_replacement(std::string_view name) {
  return name.find(base::utf8::kReplacementCharacterUtf8) != std::string_view::npos;
}

} // namespace

std::optional<std::string> ListedNames::find(const std::string& text,
                                             ResolutionCounter& counter) const {
  const std::uint64_t hash = keyed_hash(text);
  counter.probes(bucket_probes(by_text, hash));
  // An entry of exactly this name wins; else the one entry that reads so, if only one does.
  std::optional<std::string> only;
  bool several = false;
  const auto [first, last] = by_text.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    const std::string& name = names[it->second];
    if (base::utf8::is_valid(name)) {
      if (name == text) {
        return text;
      }
    } else if (base::utf8::lossy(name) == text) {
      several = several || only.has_value();
      only = name;
    }
  }
  if (several) {
    return std::nullopt;
  }
  return only;
}

namespace {

// What a text holds beyond its own object, with the allocator's bookkeeping.
std::size_t text_bytes(const std::string& text) {
  constexpr std::size_t kInPlace = 15;
  constexpr std::size_t kBlockOverhead = 16;
  return text.capacity() > kInPlace ? text.capacity() + kBlockOverhead : 0;
}

// What one name kept for a listing holds: its bytes, its place in the list (which may be twice
// what the list uses while it grows), and its entry and bucket in the map of hashes.
std::size_t listed_bytes(const std::string& name) {
  constexpr std::size_t kEntryOverhead = 2 * sizeof(std::string) + 48;
  return kEntryOverhead + text_bytes(name);
}

// What one listing of the folder says; none when the call's bound was passed or a stop came. The
// listing is counted as the system reads it, and the names it keeps as held (`held` grows).
std::optional<ListedNames> list_folder(int folder_fd, KnownPlaces& places, std::size_t& held) {
  ListedNames names;
  if (!places.count_listing_call()) {
    return std::nullopt;
  }
  const base::UniqueFd readable(::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable.valid()) {
    return names;
  }
  if (!places.count_listing(places.folder_size(readable.get()))) {
    return std::nullopt;
  }
  names.listed = true;
  FolderEntries entries(readable.get());
  while (const dirent64* entry = entries.next([&] { return places.count_listing_call(); })) {
    const std::string_view name = entry->d_name;
    if (!places.count_entry(name.size())) {
      return std::nullopt;
    }
    if (name == "." || name == "..") {
      continue;
    }
    const bool valid = base::utf8::is_valid(name);
    if (valid && !holds_replacement(name)) {
      continue;
    }
    const std::uint64_t hash = keyed_hash(valid ? name : base::utf8::lossy(name));
    names.by_text.emplace(hash, static_cast<std::uint32_t>(names.names.size()));
    names.names.emplace_back(name);
    places.count_probes(bucket_probes(names.by_text, hash));
    const std::size_t bytes = listed_bytes(names.names.back());
    held += bytes;
    if (!places.hold(bytes)) {
      return std::nullopt;
    }
  }
  return names;
}

} // namespace

const ListedNames* CandidatePaths::listing(PlaceId folder) {
  if (const auto known = listings_.find(folder); known != listings_.end()) {
    return &known->second;
  }
  KnownPlaces& places = resolver_.places();
  base::UniqueFd fd = places.open(folder);
  if (!fd.valid()) {
    return &unlisted_;
  }
  auto names = list_folder(fd.get(), places, held_);
  places.keep(folder, std::move(fd));
  if (!names) {
    return nullptr;
  }
  return &listings_.emplace(folder, std::move(*names)).first->second;
}

// The candidate being built: its text, and for the folders on the way, once a lookup has needed
// them, where the system finds them.
class CandidateWalk {
public:
  explicit CandidateWalk(CandidatePaths& owner) : owner_(owner) {
    folders_.push_back({true, KnownPlaces::kTop, 0});
  }

  void push(std::string_view name) {
    ends_.push_back(path_.size());
    path_ += '/';
    path_ += name;
    folders_.emplace_back();
  }

  // Removes the last component; never the top-level "/".
  void pop() {
    if (ends_.empty()) {
      return;
    }
    path_.resize(ends_.back());
    ends_.pop_back();
    folders_.pop_back();
  }

  // The entry of the current folder that `name` (a whole part or a component) stands for: the
  // entry so named, else, when reading and the name holds U+FFFD, the one entry that lists so.
  // None when nothing answers (or a stop came).
  std::optional<std::string> existing(const std::string& name) {
    const auto folder = folder_place();
    if (!folder) {
      return std::nullopt;
    }
    if (owner_.listed_forms_ && holds_replacement(name)) {
      const ListedNames* names = owner_.listing(*folder);
      if (names == nullptr) {
        return std::nullopt;
      }
      if (names->listed) {
        return names->find(name, owner_.resolver_.counter());
      }
    }
    KnownPlaces& places = owner_.resolver_.places();
    if (!places.count_component()) {
      return std::nullopt;
    }
    const auto entry = places.child(*folder, name);
    switch (entry ? places.kind(*entry) : PlaceKind::Unknown) {
    case PlaceKind::Folder:
    case PlaceKind::Link:
    case PlaceKind::Other:
      return name;
    default:
      return std::nullopt;
    }
  }

  std::string take() { return path_.empty() ? std::string("/") : std::move(path_); }

private:
  struct Folder {
    bool resolved = false;
    std::optional<PlaceId> place; // none: no folder the system can reach
    std::uint32_t links = 0;      // links followed on the way there
  };

  // Where the system finds the current folder, resolved the first time from the nearest folder
  // above it already resolved, together with every folder between.
  std::optional<PlaceId> folder_place() {
    const std::size_t depth = folders_.size() - 1;
    std::size_t above = depth;
    while (!folders_[above].resolved) {
      --above;
    }
    if (above == depth || !folders_[above].place) {
      // Below a folder that cannot be reached, none can.
      folders_.back() = {true, folders_[above].place, folders_[above].links};
      return folders_.back().place;
    }
    std::vector<PathResolver::Step> steps;
    const std::string_view below = std::string_view(path_).substr(ends_[above]);
    owner_.resolver_.resolve_from(*folders_[above].place, below, folders_[above].links, &steps);
    KnownPlaces& places = owner_.resolver_.places();
    for (std::size_t at = above + 1; at <= depth; ++at) {
      const std::size_t step = at - above - 1;
      if (step < steps.size() && places.kind(steps[step].place) == PlaceKind::Folder) {
        folders_[at] = {true, steps[step].place, steps[step].links};
      } else {
        folders_[at] = {true, std::nullopt, 0};
      }
    }
    return folders_.back().place;
  }

  CandidatePaths& owner_;
  std::string path_;              // "" for the top-level folder
  std::vector<std::size_t> ends_; // the path's length before each component
  std::vector<Folder> folders_;   // one per depth, the top-level folder first
};

std::optional<std::string> CandidatePaths::under(const std::filesystem::path& root,
                                                 std::string_view text) {
  CandidateWalk walk(*this);
  for (const auto& component : root) {
    const std::string name = component.string();
    if (!name.empty() && name != "/") {
      walk.push(name);
    }
  }
  // One component of the text: empty and "." dropped, ".." removing the last one.
  auto append = [&](std::string_view component) {
    if (component == "..") {
      walk.pop();
    } else if (!component.empty() && component != ".") {
      std::string name(component);
      if (listed_forms_ && holds_replacement(name)) {
        if (auto found = walk.existing(name)) {
          name = std::move(*found);
        }
      }
      walk.push(name);
    }
  };
  for (std::size_t start = 0; start <= text.size();) {
    if (stop_.stop_requested() || resolver_.halted()) {
      return std::nullopt;
    }
    const std::size_t end = std::min(text.find('/', start), text.size());
    const std::string_view part = text.substr(start, end - start);
    start = end + 1;
    if (part.find('\\') != std::string_view::npos) {
      if (auto whole = walk.existing(std::string(part))) {
        walk.push(*whole);
        continue;
      }
      for (std::size_t from = 0; from <= part.size();) {
        const std::size_t to = std::min(part.find('\\', from), part.size());
        append(part.substr(from, to - from));
        from = to + 1;
      }
    } else {
      append(part);
    }
  }
  if (stop_.stop_requested() || resolver_.halted()) {
    return std::nullopt;
  }
  return walk.take();
}

} // namespace trelm_chat_runner::tools
