#pragma once
// The pattern language of "fs.glob": Unix shell-style patterns matched one path component at a
// time ("?", "*", "**" as a whole component, "[...]" and "[!...]"), case-sensitive, wildcards
// matching a leading dot, both "/" and "\" separating components.
//
// A pattern compiles to a short program of steps that a walk runs from a folder downward, so that
// matching costs the same whatever the number of "**": the walk keeps, for each folder, the set
// of steps still possible there, and never the ways that led to them.

#include "base/result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelm_chat_runner::tools {

struct GlobToken {
  enum class Kind { Char, AnyChar, AnySequence, AnyRecursiveSequence, AnyWithin, AnyExcept };
  struct Range {
    char32_t first;
    char32_t last;
    bool operator==(const Range&) const = default;
  };
  Kind kind = Kind::Char;
  char32_t c = 0;
  std::vector<Range> ranges;
  bool operator==(const GlobToken&) const = default;
};

// One path component of a pattern, without "**".
struct GlobComponent {
  std::vector<GlobToken> tokens;
  // The component's text when it holds no wildcard.
  std::optional<std::u32string> literal() const;
  bool matches(std::u32string_view name) const;
};

struct GlobStep {
  enum class Kind {
    // Goes down into one entry whose name matches `component`.
    Match,
    // "**": goes down into any number of folders, none included.
    Recursive,
    // Stays, when the place is a folder ("." and a trailing separator).
    RequireDir,
    // Stays, when the place holds a folder matching `component` that passes the guard steps
    // [guard_begin, guard_end) of GlobPattern::guards ("name/.." and nestings of it).
    Guard,
  };
  Kind kind = Kind::Match;
  std::size_t component = 0;
  std::size_t guard_begin = 0;
  std::size_t guard_end = 0;
};

struct GlobPattern {
  std::vector<GlobComponent> components;
  std::vector<GlobStep> steps;
  // Steps that guards refer to (RequireDir and Guard only).
  std::vector<GlobStep> guards;
  // A ".." climbs above the folder the walk starts from (or out of a "**"): nothing can match.
  bool matches_nothing = false;
};

// Compiles a pattern. An error reads "Pattern syntax error near position {}: {}", the position
// counted in characters from the start of the pattern plus `position_offset`.
base::Result<GlobPattern> compile_glob(std::string_view pattern, std::size_t position_offset = 0);

// The text decoded to code points, each ill-formed UTF-8 sequence as U+FFFD.
std::u32string decode_lossy(std::string_view text);

} // namespace trelm_chat_runner::tools
