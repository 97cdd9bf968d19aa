/*
 * Compiles a glob pattern into a GlobPattern in three passes. The decoded code points become
 * tokens, and the tokens are cut at separators into components and "**" marks. A StepBuilder then
 * turns "." into RequireDir, ".." into a Guard that replaces the Match before it, and anything
 * else into a Match. A syntax error stops compilation, with a position counted in code points.
 * GlobComponent::matches then tests one name against one component's tokens, one code point at a
 * time.
 */
#include "glob_pattern.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <variant>

namespace trelm_chat_runner::tools {
namespace {

using Kind = GlobToken::Kind;
using StepKind = GlobStep::Kind;

constexpr std::string_view kWildcards = "wildcards are either regular `*` or recursive `**`";
constexpr std::string_view kRecursiveWildcards =
    "recursive wildcards must form a single path component";
constexpr std::string_view kInvalidRange = "invalid range pattern";

bool is_separator(char32_t c) {
  return c == U'/' || c == U'\\';
}

std::string syntax_error(std::size_t position, std::string_view message) {
  return "Pattern syntax error near position " + std::to_string(position) + ": " +
         std::string(message);
}

// "a", "a-z" pairs inside brackets.
std::vector<GlobToken::Range> parse_ranges(std::u32string_view chars) {
  std::vector<GlobToken::Range> ranges;
  for (std::size_t i = 0; i < chars.size();) {
    // A character followed by '-' and one more forms a range: "a-z0" gives a..z and 0..0, while in
    // "a-" the trailing '-' is its own one-character range.
    if (i + 3 <= chars.size() && chars[i + 1] == U'-') {
      ranges.push_back({chars[i], chars[i + 2]});
      i += 3;
    } else {
      ranges.push_back({chars[i], chars[i]});
      i += 1;
    }
  }
  return ranges;
}

base::Result<std::vector<GlobToken>> tokenize(std::u32string_view chars, std::size_t offset) {
  std::vector<GlobToken> tokens;
  std::size_t i = 0;
  while (i < chars.size()) {
    const char32_t c = chars[i];
    if (c == U'?') {
      tokens.push_back({Kind::AnyChar});
      ++i;
    } else if (c == U'*') {
      const std::size_t start = i;
      while (i < chars.size() && chars[i] == U'*') {
        ++i;
      }
      const std::size_t count = i - start;
      // "***" is refused, and the position given is that of the third star.
      if (count > 2) {
        return base::Err{syntax_error(offset + start + 2, kWildcards)};
      }
      if (count == 1) {
        tokens.push_back({Kind::AnySequence});
        continue;
      }
      // "**" must be a whole component: after a separator (or at the start) and before one (or
      // at the end); the separator after it belongs to it.
      if (start != 0 && !is_separator(chars[start - 1])) {
        // The position reported is the character just before the "**".
        return base::Err{syntax_error(offset + start - 1, kRecursiveWildcards)};
      }
      if (i < chars.size()) {
        if (!is_separator(chars[i])) {
          return base::Err{syntax_error(offset + i, kRecursiveWildcards)};
        }
        ++i;
      }
      if (tokens.empty() || tokens.back().kind != Kind::AnyRecursiveSequence) {
        tokens.push_back({Kind::AnyRecursiveSequence});
      }
    } else if (c == U'[') {
      // A "]" right after "[" or "[!" belongs to the set.
      const bool negated = i + 4 <= chars.size() && chars[i + 1] == U'!';
      // The search for ']' skips the first set character, so "[]a]" holds "]a" and "[!]x]" holds
      // "]x".
      const std::size_t search_from = negated ? i + 3 : i + 2;
      const std::size_t set_from = negated ? i + 2 : i + 1;
      // A plain set needs '[', one character and ']', three in all. "[!]" is too short to be
      // negated and starts with '!', so it falls through to the error, as does any set left
      // unclosed.
      if ((negated || (i + 3 <= chars.size() && chars[i + 1] != U'!'))) {
        const auto close = chars.find(U']', search_from);
        if (close != std::u32string_view::npos) {
          tokens.push_back({negated ? Kind::AnyExcept : Kind::AnyWithin, 0,
                            parse_ranges(chars.substr(set_from, close - set_from))});
          i = close + 1;
          continue;
        }
      }
      return base::Err{syntax_error(offset + i, kInvalidRange)};
    } else {
      tokens.push_back({Kind::Char, c});
      ++i;
    }
  }
  return tokens;
}

// AnySequence and AnyRecursiveSequence never stand for exactly one character here; matches()
// handles "*" itself, and "**" never reaches a component.
bool single_matches(const GlobToken& token, char32_t c) {
  switch (token.kind) {
  case Kind::Char:
    return token.c == c;
  case Kind::AnyChar:
    return true;
  case Kind::AnyWithin:
  case Kind::AnyExcept: {
    const bool within = std::any_of(token.ranges.begin(), token.ranges.end(),
                                    [c](const auto& r) { return r.first <= c && c <= r.last; });
    return within == (token.kind == Kind::AnyWithin);
  }
  default:
    return false;
  }
}

struct RecursivePart {};
using SourcePart = std::variant<GlobComponent, RecursivePart>;

// The pattern's components in order; empty components (doubled separators) are dropped.
std::vector<SourcePart> split_components(std::vector<GlobToken> tokens) {
  std::vector<SourcePart> parts;
  GlobComponent current;
  auto finish = [&] {
    if (!current.tokens.empty()) {
      parts.emplace_back(std::move(current));
    }
    current = {};
  };
  for (auto& token : tokens) {
    // Only a separator outside brackets ends a component; one at the start yields an empty
    // component, so "/a" gives the same parts as "a".
    if (token.kind == Kind::Char && is_separator(token.c)) {
      finish();
    } else if (token.kind == Kind::AnyRecursiveSequence) {
      finish();
      parts.emplace_back(RecursivePart{});
    } else {
      current.tokens.push_back(std::move(token));
    }
  }
  finish();
  return parts;
}

// Builds the step program from the components, left to right.
class StepBuilder {
public:
  void recursive() { pattern_.steps.push_back({StepKind::Recursive}); }

  void require_dir() {
    // Consecutive "." or a "." followed by a trailing separator give a single RequireDir.
    if (pattern_.steps.empty() || pattern_.steps.back().kind != StepKind::RequireDir) {
      pattern_.steps.push_back({StepKind::RequireDir});
    }
  }

  void match(GlobComponent component) {
    pattern_.steps.push_back({StepKind::Match, add(std::move(component))});
  }

  // "..": the entry the last Match went down into is only looked for, never entered. Without
  // such a Match (at the start, or after "**") the pattern would climb where the walk never
  // goes.
  void climb() {
    auto& steps = pattern_.steps;
    std::vector<GlobStep> inner;
    // Trailing Guards are collected in their order as the inner checks of the new Guard;
    // RequireDirs are dropped.
    while (!steps.empty() &&
           (steps.back().kind == StepKind::RequireDir || steps.back().kind == StepKind::Guard)) {
      if (steps.back().kind == StepKind::Guard) {
        inner.insert(inner.begin(), steps.back());
      }
      steps.pop_back();
    }
    // The builder keeps accepting steps after this; only the flag records that nothing can match.
    if (steps.empty() || steps.back().kind != StepKind::Match) {
      pattern_.matches_nothing = true;
      return;
    }
    // Example "a/b/../..": Match a, Match b; the first ".." turns b into Guard b. The second moves
    // Guard b into inner and turns a into Guard a, whose guards are [Guard b], so the start folder
    // matches when it holds a folder a holding a folder b.
    GlobStep guard{StepKind::Guard, steps.back().component};
    steps.pop_back();
    guard.guard_begin = pattern_.guards.size();
    // Guards are only ever appended, so the ranges of guards made earlier keep pointing at the
    // same entries.
    pattern_.guards.insert(pattern_.guards.end(), inner.begin(), inner.end());
    guard.guard_end = pattern_.guards.size();
    steps.push_back(guard);
  }

  GlobPattern finish() { return std::move(pattern_); }

private:
  std::size_t add(GlobComponent component) {
    pattern_.components.push_back(std::move(component));
    return pattern_.components.size() - 1;
  }

  GlobPattern pattern_;
};

} // namespace

// Each decoded sequence gives one code point, and each failed one gives U+FFFD, so positions in
// errors count these.
std::u32string decode_lossy(std::string_view text) {
  std::u32string out;
  std::size_t offset = 0;
  while (offset < text.size()) {
    out.push_back(base::text::decode_next(text, offset).value_or(U'\uFFFD'));
  }
  return out;
}

// Any wildcard or bracket token makes the component non-literal, so "[.]" is matched as a name
// rather than read as ".".
std::optional<std::u32string> GlobComponent::literal() const {
  std::u32string text;
  for (const auto& token : tokens) {
    if (token.kind != Kind::Char) {
      return std::nullopt;
    }
    text.push_back(token.c);
  }
  return text;
}

bool GlobComponent::matches(std::u32string_view name) const {
  // Greedy matching that returns to the last "*" on a mismatch: at most one "*" is ever
  // revisited, so the cost stays within name length times pattern length.
  std::size_t t = 0;
  std::size_t n = 0;
  std::size_t star = std::u32string_view::npos;
  std::size_t star_name = 0;
  while (n < name.size()) {
    // Meeting "*" records where it stands and where the name was, without consuming a character; a
    // later mismatch restarts just after it with the star taking one more character.
    if (t < tokens.size() && tokens[t].kind == Kind::AnySequence) {
      star = t++;
      star_name = n;
    } else if (t < tokens.size() && single_matches(tokens[t], name[n])) {
      ++t;
      ++n;
    } else if (star != std::u32string_view::npos) {
      t = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  // Stars left at the end match the empty rest, so "a*" matches "a", and an empty name matches
  // only tokens that are all "*".
  while (t < tokens.size() && tokens[t].kind == Kind::AnySequence) {
    ++t;
  }
  return t == tokens.size();
}

base::Result<GlobPattern> compile_glob(std::string_view pattern, std::size_t position_offset) {
  const std::u32string chars = decode_lossy(pattern);
  auto tokens = tokenize(chars, position_offset);
  if (!tokens) {
    return base::Err{std::move(tokens).error()};
  }
  const auto parts = split_components(std::move(tokens).value());
  StepBuilder builder;
  for (const auto& part : parts) {
    if (std::holds_alternative<RecursivePart>(part)) {
      builder.recursive();
      continue;
    }
    const auto& component = std::get<GlobComponent>(part);
    const auto literal = component.literal();
    if (literal == U".") {
      builder.require_dir();
    } else if (literal == U"..") {
      builder.climb();
    } else {
      builder.match(component);
    }
  }
  // A "**" that ends the pattern stands for one or more folders below, not for the place itself.
  if (!parts.empty() && std::holds_alternative<RecursivePart>(parts.back())) {
    builder.match(GlobComponent{{GlobToken{Kind::AnySequence}}});
    builder.require_dir();
  }
  if (!chars.empty() && is_separator(chars.back())) {
    builder.require_dir();
  }
  return builder.finish();
}

} // namespace trelm_chat_runner::tools
