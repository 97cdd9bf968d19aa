#pragma once
// The pattern language of "fs.glob": Unix shell-style patterns matched one path component at a
// time ("?", "*", "**" as a whole component, "[...]" and "[!...]"), case-sensitive, wildcards
// matching a leading dot, both "/" and "\" separating components.
//
// A pattern compiles to a short program of steps that a walk runs from a folder downward, so that
// matching costs the same whatever the number of "**": the walk keeps, for each place, the set of
// steps still possible there, and never the ways that led to them.
//
// What a pattern's ".." means: the path so far, canonicalised, then its parent; never a place
// above the folder the walk starts from. "name/.." becomes a guard on the place the step before it
// went into ("it holds a folder `name`", not a link: the guards' conditions then hold in any
// order), so the walk does not go down and up again, and repeated guards fold into one
// ("a/../a/../a/.." costs what "a/.." costs). After "**", ".." reaches both
// the parent of the place where "**" began (no folder taken) and every place at or below it that
// holds a folder (one folder or more): the program forks there. Any other ".." climbs to the
// parent of the place reached.

#include "base/result.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trelm_chat_runner::tools {

// The characters of a bracket expression, compiled once: a table for ASCII and sorted, merged
// ranges for the rest, so that testing a character takes a fixed number of steps (at most 17
// comparisons for the largest set a pattern can hold).
class GlobCharSet {
public:
  struct Range {
    char32_t first;
    char32_t last;
    bool operator==(const Range&) const = default;
  };

  GlobCharSet() = default;
  // Ranges in any order, overlapping or not; one whose first character comes after its last
  // holds nothing.
  explicit GlobCharSet(std::vector<Range> ranges);

  bool contains(char32_t c) const;
  // Sorted, disjoint, none adjacent to the next.
  const std::vector<Range>& ranges() const { return ranges_; }

  bool operator==(const GlobCharSet&) const = default;

private:
  std::array<std::uint64_t, 2> ascii_{};
  std::vector<Range> ranges_;
};

struct GlobToken {
  enum class Kind { Char, AnyChar, AnySequence, AnyRecursiveSequence, AnyWithin, AnyExcept };
  Kind kind = Kind::Char;
  char32_t c = 0;
  GlobCharSet set; // AnyWithin, AnyExcept
  bool operator==(const GlobToken&) const = default;

  // Whether the token, when it stands for one character (not "*" or "**"), takes `character`.
  bool takes(char32_t character) const;
};

class GlobMatcher;

// One path component of a pattern, without "**". Its tokens are not changed once it has matched
// a name.
//
// The first match builds the component's matcher, and keeps it: a pattern of 64 kB may hold
// thousands of distinct components, most of them never matched, and each matcher holds tables
// of 1 kB or more. A compiled pattern belongs to one call, on one thread: a component is never
// matched from two threads at once.
struct GlobComponent {
  std::vector<GlobToken> tokens;
  // The shortest name that can match (its tokens but "*"), once `measure` has run: a long
  // pattern is refused at once by every shorter name.
  std::size_t min_length = 0;

  GlobComponent() = default;
  explicit GlobComponent(std::vector<GlobToken> tokens) : tokens(std::move(tokens)) {}

  // Whether a name matches, and the matcher's work for it (glob_matcher.hpp): its start, the
  // state's words times the characters it read, and, the first time, what building the matcher
  // took; 1 when the name is too short to match.
  struct Test {
    bool matched = false;
    std::size_t work = 0;
    // The bytes of the matcher this test built (none when it was built before): the call holds
    // them for as long as the pattern lives.
    std::size_t built_bytes = 0;
  };

  // The component's text when it holds no wildcard; once measured, told at once that there is
  // none when it holds one (the walk asks for every step at every place).
  std::optional<std::u32string> literal() const;
  void measure();
  // Takes time linear in the name's length, whatever the component holds.
  Test test(std::u32string_view name) const;
  bool matches(std::u32string_view name) const { return test(name).matched; }

  // What it holds in memory beside itself: its tokens, their sets, and its matcher once built.
  std::size_t bytes() const;
  std::size_t matcher_bytes() const;

private:
  bool measured_ = false;
  bool plain_ = false;                                 // no wildcard, once measured
  mutable std::shared_ptr<const GlobMatcher> matcher_; // built by the first match
};

// "name/..": the place holds a folder (not a link) whose name matches `component` and inside
// which every guard of `inner` holds. Identical guards share one index.
struct GlobGuard {
  std::size_t component = 0;
  std::vector<std::size_t> inner; // indexes into GlobPattern::guards, ascending, unique

  bool operator==(const GlobGuard&) const = default;
};

struct GlobStep {
  enum class Kind {
    // Goes down into one entry whose name matches `component`.
    Match,
    // "**": goes down into any number of folders, none included.
    Recursive,
    // Stays, when the place is a folder ("." and a trailing separator).
    RequireDir,
    // Stays, when the guard GlobPattern::guards[guard] holds at the place.
    Guard,
    // Goes to the parent of the place, `levels` times over, when the place is a folder and none
    // of those is above the walk's start.
    Climb,
    // Stays, going on both with the next step and with step `target`.
    Fork,
    // Stays, going on with step `target` (not the next one).
    Jump,
  };
  Kind kind = Kind::Match;
  std::size_t component = 0;
  std::size_t guard = 0;
  std::size_t target = 0; // Fork, Jump: always a later step (or the end)
  std::size_t levels = 1; // Climb

  // A step that stays and holds or not at the place: RequireDir, Guard.
  bool is_condition() const { return kind == Kind::RequireDir || kind == Kind::Guard; }
};

struct GlobPattern {
  // Identical components share one index.
  std::vector<GlobComponent> components;
  // No two conditions (RequireDir, Guard) of a run between two other steps are the same: a
  // condition on one place holds once or not at all, however often it is written.
  std::vector<GlobStep> steps;
  std::vector<GlobGuard> guards;
  // A ".." climbs above the folder the walk starts from: nothing can match.
  bool matches_nothing = false;
  // By step (and the end): whether nothing from there on can hold at a place that is no folder.
  std::vector<bool> needs_folder;

  // What it holds in memory once compiled (a 64 kB pattern of distinct bracket expressions holds
  // megabytes), and what the matchers its components built since hold.
  std::size_t bytes() const;
  std::size_t matcher_bytes() const;
};

// The longest pattern compiled: far beyond any path, short enough that compiling and matching
// stay quick.
inline constexpr std::size_t kMaxGlobPatternBytes = 65536;
// How deep "name/.." may nest ("a/b/../.." is 2): each level holds a folder open while its
// guard is checked.
inline constexpr std::size_t kMaxGlobGuardDepth = 16;

// How often ".." may follow "**": each time the walk forks, and every place below the fork
// carries both ways on, so the walk's cost grows with the number of forks.
inline constexpr std::size_t kMaxGlobClimbsAfterRecursive = 16;

// How many distinct guards "name/.." (a name with its own conditions, then "..") a pattern may
// hold; the same one written again costs nothing more. Each is tested against every name of each
// folder it is checked at, so a folder's cost grows with their number. Real patterns hold a
// handful; "a/a/../.." nested kMaxGlobGuardDepth deep holds that many.
inline constexpr std::size_t kMaxGlobNamedGuards = 16;

// Compiles a pattern. An error reads "Pattern syntax error near position {}: {}", the position
// counted in characters from the start of the pattern plus `position_offset`, or says that ".."
// nests deeper than kMaxGlobGuardDepth, follows more than kMaxGlobNamedGuards distinct names or
// follows "**" more than kMaxGlobClimbsAfterRecursive times. The time taken grows linearly with
// the pattern's length.
base::Result<GlobPattern> compile_glob(std::string_view pattern, std::size_t position_offset = 0);

// By step (and the end, one past the last): whether nothing from there on can hold at a place
// that is no folder (only the end, and steps that stay or lead to it, can).
std::vector<bool> steps_needing_a_folder(const std::vector<GlobStep>& steps);

// The text decoded to code points, each ill-formed UTF-8 sequence as U+FFFD.
std::u32string decode_lossy(std::string_view text);

} // namespace trelm_chat_runner::tools
