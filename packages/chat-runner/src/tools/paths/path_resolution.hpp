#pragma once
// Canonical paths, the same ones the C library's realpath gives, found here without it and in
// time linear in what is resolved. The C library hands each prefix of the path to the kernel
// again, so a deep path, and every link followed in it, costs time quadratic in its depth; here
// each component is looked up once a call, from a folder already open (known_places.hpp), and a
// link's target is read once and put in front of the rest of the text. As canonicalisation goes:
// ".." is the canonical parent, a file with anything after it (a name, "/", "." or "..") fails with
// ENOTDIR, and more than 40 links in one resolution (counted in all, not nested) fail with ELOOP.
//
// What a link led to is remembered with the number of links it took, so that many resolutions
// through the same links (a glob meeting a thousand links into one chain) cost each link once.
// Every component is counted, a stop request is looked at every few hundred of them, and a
// resolution that meets the caller's bound or a stop ends at once (see halted()).

#include "base/result.hpp"
#include "paths/known_places.hpp"
#include "paths/resolution_fs.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trelm_chat_runner::tools {

// Where one resolution ended.
struct Resolution {
  // The canonical place reached, or the errno value that ended the resolution (ECANCELED when
  // it was halted).
  base::Result<PlaceId, int> place = base::Err{0};
  // When it failed on the text's last component (a name, nothing after it): the place of the
  // folder that holds it (the text without it, resolved), and whether that entry is a link.
  std::optional<PlaceId> folder;
  bool final_is_link = false;
  // How much of the text resolved to an existing place before the failure, and that place: what
  // a weakly canonical form keeps, the rest being appended as spelled.
  std::size_t resolved_bytes = 0;
  PlaceId resolved_place = KnownPlaces::kTop;
};

class PathResolver {
public:
  PathResolver(ResolutionFs& fs, ResolutionCounter& counter, std::stop_token stop);
  PathResolver(const PathResolver&) = delete;
  PathResolver& operator=(const PathResolver&) = delete;
  ~PathResolver();

  // The canonical place `absolute` leads to, resolved one counted component at a time from "/".
  Resolution resolve(std::string_view absolute);
  // Where each component of a text led, with the links followed up to there.
  struct Step {
    PlaceId place;
    std::uint32_t links;
  };
  // The canonical place `relative` leads to from the folder at `folder` (which was reached through
  // `links_before` links), resolved the same way. Each component's step is added to `steps`, if
  // given.
  Resolution resolve_from(PlaceId folder, std::string_view relative, std::uint32_t links_before = 0,
                          std::vector<Step>* steps = nullptr);
  // The canonical form of a configured path (a relative one from the working folder) as
  // std::filesystem::canonical gives it; none when it has none.
  std::optional<std::string> canonical(const std::filesystem::path& path);
  // As weakly_canonical: the canonical form of the longest leading part that exists, the rest
  // appended as spelled and the whole made lexically normal. None when a leading part cannot be
  // looked at (or the resolution was halted).
  std::optional<std::string> weakly_canonical(std::string_view absolute);

  KnownPlaces& places() { return places_; }
  // What the resolutions count their work with (lookups made beside them count there too).
  ResolutionCounter& counter() { return counter_; }
  std::string text(PlaceId place) const { return places_.text(place); }

  // Why resolutions stopped: a stop request, or the caller's bound (its text), met here or by a
  // lookup made through places(). Once halted, every resolution fails at once.
  enum class Halt { Stopped, Exceeded };
  std::optional<Halt> halted() const;
  std::string exceeded_text() const { return counter_.exceeded_text(); }

private:
  // What following a link has led to, in a resolution that had followed `links` before it.
  struct Outcome {
    enum class Kind : std::uint8_t { Reached, Failed, Looped } kind = Kind::Failed;
    PlaceId place = KnownPlaces::kTop; // Reached
    int error = 0;                     // Failed
    // Reached, Failed: links followed, this one included; Looped: the fewest links before it
    // known to make it loop.
    std::uint32_t links = 0;
  };
  // A text being resolved: the path itself, or a link's target put in front of the rest.
  struct Segment {
    std::string_view text;
    std::size_t pos = 0;
    std::optional<PlaceId> link;    // whose target this is
    std::uint32_t links_before = 0; // links followed before that link
  };
  struct Walk;

  // Resolves `text` from `start`; `slash_before`: as if after a "/" of its own.
  Resolution run(PlaceId start, std::string_view text, bool slash_before, Walk walk);
  // The walk's step for one name: 0, or the errno value that ends the walk. A link is followed
  // anew by putting its target in front of the rest, or to where it is known to lead.
  int step(Walk& walk, std::string_view name);
  int follow(Walk& walk, PlaceId link);
  // The walk's place is reached, its text ending at `end`: 0 unless the rest asks for a folder
  // and the place is none.
  int placed(Walk& walk, std::size_t end);
  // A component of the path itself is done, its text ending at `end`.
  static void passed(Walk& walk, std::size_t end);
  int must_be_folder(PlaceId place);
  Resolution ended(Walk& walk, int error);
  static Resolution halt();
  bool counted();
  // Resolutions stop from now on, for a stop request or a count that said no: ECANCELED.
  int stopped();
  void remember(PlaceId link, const Outcome& outcome);

  KnownPlaces places_;
  ResolutionCounter& counter_;
  std::stop_token stop_;
  std::unordered_map<PlaceId, Outcome> outcomes_;
  std::size_t held_ = 0;
  std::optional<Halt> halted_;
};

} // namespace trelm_chat_runner::tools
