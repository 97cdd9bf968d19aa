#pragma once
// The canonical paths one path resolution (or a call's several) has met, each kept once as a name
// and its folder's place, with what the file system said about it: a folder, a link and its
// target, something else, or nothing. So a component is looked up at most once a call, a path is
// never handed to the system whole, and ".." is the place's folder, as canonicalisation takes it.
//
// Lookups go through a few descriptors kept open for the places used last: a place is opened from
// the nearest kept place above it (or from "/"), one component at a time without following links,
// which a canonical path never holds. Every component walked and every system call is counted,
// and every byte held.

#include "base/unique_fd.hpp"
#include "keyed_hash.hpp"
#include "paths/resolution_fs.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trelm_chat_runner::tools {

using PlaceId = std::uint32_t;

// What a place is, as its folder's entry says without following a link.
enum class PlaceKind : std::uint8_t {
  Unknown, // not looked up yet
  Folder,
  Link,
  Other,   // neither folder nor link
  Missing, // no such entry
  Failed,  // the lookup failed otherwise (see error())
};

class KnownPlaces {
public:
  static constexpr PlaceId kTop = 0; // "/"

  // `stop` ends a long walk to a folder as a count that says no.
  KnownPlaces(ResolutionFs& fs, ResolutionCounter& counter, std::stop_token stop);
  KnownPlaces(const KnownPlaces&) = delete;
  KnownPlaces& operator=(const KnownPlaces&) = delete;
  ~KnownPlaces();

  // The place `name` in the folder `parent`, made the first time; none once past the bound.
  std::optional<PlaceId> child(PlaceId parent, std::string_view name);
  // The folder that holds the place ("/" for "/" itself).
  PlaceId parent(PlaceId place) const { return places_[place].parent; }
  // The place's canonical path.
  std::string text(PlaceId place) const;

  // What the place is, looked up the first time it is asked.
  PlaceKind kind(PlaceId place);
  // The entry is not what it was when looked up (a link that is none now): it counts as gone for
  // the rest of the call.
  void changed(PlaceId place) { places_[place].kind = PlaceKind::Missing; }
  // The errno value of a Failed lookup.
  int error(PlaceId place) const { return places_[place].error; }
  // The target of the link at `place`, read the first time; else the errno value.
  struct Target {
    std::string_view text;
    int error = 0;
  };
  Target target(PlaceId link);

  // An O_PATH descriptor of the folder at `place`; invalid when it cannot be opened now.
  base::UniqueFd open(PlaceId place);
  // A descriptor done with, kept to open nearby places from.
  void keep(PlaceId place, base::UniqueFd fd);
  // Closes every descriptor kept; true when there were any.
  bool give_up();

  // Counts one component resolved or walked; false once the bound is passed or a stop came (a
  // look every few hundred components).
  bool count_component();
  // Counts a folder about to be read whole, as the system gives its size; one call into the system
  // that reads a batch of its entries; one entry read (a stop is looked at every few hundred).
  // Each false once the bound is passed or a stop came.
  bool count_listing(std::size_t folder_bytes);
  bool count_listing_call();
  bool count_entry(std::size_t name_bytes);
  // Counts the entries a lookup in a map of names compared (keyed_hash.hpp).
  void count_probes(std::size_t count) { counter_.probes(count); }
  // The size of the open folder `fd` as the system gives it (0 when it cannot say).
  std::size_t folder_size(int fd);
  // Bytes held for the resolution's caller (the names it listed), counted with the places' own;
  // false once past the bound. Given back with release() or at the end.
  bool hold(std::size_t bytes) { return held(bytes); }
  void release(std::size_t bytes);
  // Whether a count said no (or a stop came): nothing more is looked up then.
  bool exceeded() const { return exceeded_; }
  // The errno value of the first lookup that failed for want of descriptors.
  std::optional<int> descriptor_shortage() const { return shortage_; }

private:
  struct Place {
    PlaceId parent = kTop;
    PlaceKind kind = PlaceKind::Unknown;
    int error = 0;
    std::string name;
  };
  struct Kept {
    PlaceId place;
    base::UniqueFd fd;
    std::uint64_t used;
  };

  void look_up(PlaceId place);
  // One counted system call: `call` made, and made once more after the kept descriptors were
  // closed when descriptors ran out.
  int counted_open(const std::function<int()>& call);
  bool held(std::size_t bytes);
  // `yes`, noting a count that said no.
  bool said_yes(bool yes);
  base::UniqueFd taken(std::size_t kept);

  ResolutionFs& fs_;
  ResolutionCounter& counter_;
  std::stop_token stop_;
  std::size_t walked_ = 0;
  std::deque<Place> places_; // never moved, so keys may point into names
  // Keyed: a tree's names cannot be made to share a bucket.
  std::unordered_map<ChildName, PlaceId, ChildNameHash> children_;
  std::unordered_map<PlaceId, std::string> targets_;
  std::vector<Kept> kept_;
  std::uint64_t clock_ = 0;
  std::size_t held_ = 0;
  std::size_t entries_read_ = 0;
  bool exceeded_ = false;
  std::optional<int> shortage_;
};

} // namespace trelm_chat_runner::tools
