#include "glob/glob_pattern.hpp"

#include "base/utf8.hpp"
#include "glob/glob_matcher.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <tuple>
#include <unordered_set>
#include <utility>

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

std::string too_deep_text() {
  return "\"..\" nests more than " + std::to_string(kMaxGlobGuardDepth) + " deep";
}

std::string too_many_forks_text() {
  return "\"..\" follows \"**\" more than " + std::to_string(kMaxGlobClimbsAfterRecursive) +
         " times";
}

std::string too_many_names_text() {
  return "\"..\" follows more than " + std::to_string(kMaxGlobNamedGuards) + " distinct names";
}

std::string syntax_error(std::size_t position, std::string_view message) {
  return "Pattern syntax error near position " + std::to_string(position) + ": " +
         std::string(message);
}

// "a", "a-z" pairs inside brackets.
std::vector<GlobCharSet::Range> parse_ranges(std::u32string_view chars) {
  std::vector<GlobCharSet::Range> ranges;
  for (std::size_t i = 0; i < chars.size();) {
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

// The pattern's tokens one at a time, so that a long pattern is never held twice.
class Tokenizer {
public:
  Tokenizer(std::u32string_view chars, std::size_t offset) : chars_(chars), offset_(offset) {}

  bool done() const { return i_ >= chars_.size(); }

  // The next token; call only while not done.
  base::Result<GlobToken> next() {
    const char32_t c = chars_[i_];
    if (c == U'?') {
      ++i_;
      return GlobToken{Kind::AnyChar};
    }
    if (c == U'*') {
      return stars();
    }
    if (c == U'[') {
      return brackets();
    }
    ++i_;
    return GlobToken{Kind::Char, c};
  }

private:
  base::Result<GlobToken> stars() {
    const std::size_t start = i_;
    while (i_ < chars_.size() && chars_[i_] == U'*') {
      ++i_;
    }
    const std::size_t count = i_ - start;
    if (count > 2) {
      return base::Err{syntax_error(offset_ + start + 2, kWildcards)};
    }
    if (count == 1) {
      return GlobToken{Kind::AnySequence};
    }
    // "**" must be a whole component: after a separator (or at the start) and before one (or at
    // the end); the separator after it belongs to it.
    if (start != 0 && !is_separator(chars_[start - 1])) {
      return base::Err{syntax_error(offset_ + start - 1, kRecursiveWildcards)};
    }
    if (i_ < chars_.size()) {
      if (!is_separator(chars_[i_])) {
        return base::Err{syntax_error(offset_ + i_, kRecursiveWildcards)};
      }
      ++i_;
    }
    return GlobToken{Kind::AnyRecursiveSequence};
  }

  base::Result<GlobToken> brackets() {
    // A "]" right after "[" or "[!" belongs to the set.
    const bool negated = i_ + 4 <= chars_.size() && chars_[i_ + 1] == U'!';
    const std::size_t search_from = negated ? i_ + 3 : i_ + 2;
    const std::size_t set_from = negated ? i_ + 2 : i_ + 1;
    if (negated || (i_ + 3 <= chars_.size() && chars_[i_ + 1] != U'!')) {
      const auto close = chars_.find(U']', search_from);
      if (close != std::u32string_view::npos) {
        GlobToken token{negated ? Kind::AnyExcept : Kind::AnyWithin, 0,
                        GlobCharSet(parse_ranges(chars_.substr(set_from, close - set_from)))};
        i_ = close + 1;
        return token;
      }
    }
    return base::Err{syntax_error(offset_ + i_, kInvalidRange)};
  }

  std::u32string_view chars_;
  std::size_t offset_;
  std::size_t i_ = 0;
};

// A text that two components share exactly when they match the same names.
std::u32string component_key(const GlobComponent& component) {
  std::u32string key;
  for (const auto& token : component.tokens) {
    key.push_back(static_cast<char32_t>(token.kind));
    key.push_back(token.c);
    key.push_back(static_cast<char32_t>(token.set.ranges().size()));
    for (const auto& range : token.set.ranges()) {
      key.push_back(range.first);
      key.push_back(range.last);
    }
  }
  return key;
}

bool has_target(const GlobStep& step) {
  return step.kind == StepKind::Fork || step.kind == StepKind::Jump;
}

// Builds the step program from the components, left to right. Every step is pushed once and
// popped at most once, so building takes time linear in the number of components.
class StepBuilder {
public:
  void recursive() { pattern_.steps.push_back({StepKind::Recursive}); }

  void require_dir() { pattern_.steps.push_back({StepKind::RequireDir}); }

  void match(const GlobComponent& component) {
    pattern_.steps.push_back({StepKind::Match, add(component)});
  }

  // "..". After a Match: the entry it went down into is only looked for, never entered; the
  // conditions on that entry become the guard's own. After "**": a fork (see the header). After
  // anything else: a climb to the parent. At the start the pattern would climb above the folder
  // the walk starts from. Fails when a guard would nest deeper than kMaxGlobGuardDepth, the
  // pattern would hold more than kMaxGlobNamedGuards distinct guards after a name, or fork more
  // than kMaxGlobClimbsAfterRecursive times.
  base::Result<void> climb() {
    auto& steps = pattern_.steps;
    std::vector<GlobStep> conditions;
    while (!steps.empty() && steps.back().is_condition()) {
      conditions.push_back(steps.back());
      steps.pop_back();
    }
    std::reverse(conditions.begin(), conditions.end()); // in the pattern's order
    if (steps.empty()) {
      pattern_.matches_nothing = true;
      return {};
    }
    if (steps.back().kind == StepKind::Match) {
      const std::size_t component = steps.back().component;
      steps.pop_back();
      const auto made = add_guard(component, conditions);
      if (!made) {
        return base::Err{too_deep_text()};
      }
      if (named_guards_.insert(*made).second && named_guards_.size() > kMaxGlobNamedGuards) {
        return base::Err{too_many_names_text()};
      }
      return {};
    }
    if (steps.back().kind == StepKind::Recursive) {
      if (++forks_ > kMaxGlobClimbsAfterRecursive) {
        return base::Err{too_many_forks_text()};
      }
      steps.pop_back();
      if (!fork_after_recursive(conditions)) {
        return base::Err{too_deep_text()};
      }
      return {};
    }
    steps.insert(steps.end(), conditions.begin(), conditions.end());
    steps.push_back({StepKind::Climb});
    return {};
  }

  GlobPattern finish() {
    fold_conditions();
    drop_needless_steps();
    pattern_.needs_folder = steps_needing_a_folder(pattern_.steps);
    return std::move(pattern_);
  }

private:
  // The guard "`component` with these conditions, then ..", as a step; its index, or none when
  // it would nest too deep.
  std::optional<std::size_t> add_guard(std::size_t component,
                                       const std::vector<GlobStep>& conditions) {
    std::vector<std::size_t> inner;
    for (const auto& condition : conditions) {
      if (condition.kind == StepKind::Guard) {
        inner.push_back(condition.guard);
      }
    }
    std::sort(inner.begin(), inner.end());
    inner.erase(std::unique(inner.begin(), inner.end()), inner.end());
    std::size_t depth = 1;
    for (std::size_t guard : inner) {
      depth = std::max(depth, guard_depths_[guard] + 1);
    }
    if (depth > kMaxGlobGuardDepth) {
      return std::nullopt;
    }
    const std::size_t made = guard(component, std::move(inner), depth);
    auto& steps = pattern_.steps;
    // "a/../a/../": the same guard again, right after itself, is dropped at once.
    if (steps.empty() || steps.back().kind != StepKind::Guard || steps.back().guard != made) {
      steps.push_back({StepKind::Guard, 0, made});
    }
    return made;
  }

  // "**", these conditions, then "..": either no folder was taken (the conditions hold at the
  // place, then its parent), or one or more were (some place at or below it holds a folder on
  // which the conditions hold, and that place is where the pattern goes on).
  bool fork_after_recursive(const std::vector<GlobStep>& conditions) {
    auto& steps = pattern_.steps;
    const std::size_t fork = steps.size();
    steps.push_back({StepKind::Fork});
    steps.insert(steps.end(), conditions.begin(), conditions.end());
    steps.push_back({StepKind::Climb});
    const std::size_t rejoin = steps.size();
    steps.push_back({StepKind::Jump});
    steps[fork].target = steps.size();
    steps.push_back({StepKind::Recursive});
    if (!add_guard(add(any_name()), conditions)) {
      return false;
    }
    // Both ways go on after this step; it also keeps a later ".." from taking the guard above
    // for a condition of its own.
    steps[rejoin].target = steps.size() + 1;
    steps.push_back({StepKind::Jump, 0, 0, steps.size() + 1});
    return true;
  }

  static GlobComponent any_name() { return GlobComponent{{GlobToken{Kind::AnySequence}}}; }

  std::size_t add(const GlobComponent& component) {
    auto [found, added] =
        component_ids_.try_emplace(component_key(component), pattern_.components.size());
    if (added) {
      pattern_.components.push_back(component);
      pattern_.components.back().measure();
    }
    return found->second;
  }

  std::size_t guard(std::size_t component, std::vector<std::size_t> inner, std::size_t depth) {
    GlobGuard made{component, std::move(inner)};
    auto [found, added] = guard_ids_.try_emplace(made, pattern_.guards.size());
    if (added) {
      pattern_.guards.push_back(std::move(made));
      guard_depths_.push_back(depth);
    }
    return found->second;
  }

  // Drops every condition that its run (the steps between two others) already holds. A step
  // that a Fork or Jump leads to is never a dropped one: it starts a run.
  void fold_conditions() {
    const auto& steps = pattern_.steps;
    std::vector<GlobStep> folded;
    std::vector<std::size_t> new_index(steps.size() + 1);
    std::unordered_set<std::size_t> guards_in_run;
    bool folder_in_run = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const GlobStep& step = steps[i];
      new_index[i] = folded.size();
      if (step.kind == StepKind::Guard) {
        if (!guards_in_run.insert(step.guard).second) {
          continue;
        }
      } else if (step.kind == StepKind::RequireDir) {
        if (std::exchange(folder_in_run, true)) {
          continue;
        }
      } else {
        guards_in_run.clear();
        folder_in_run = false;
      }
      folded.push_back(step);
    }
    new_index[steps.size()] = folded.size();
    for (auto& step : folded) {
      if (has_target(step)) {
        step.target = new_index[step.target];
      }
    }
    pattern_.steps = std::move(folded);
  }

  // Drops the steps that cannot change what matches, so that "**//", "**/./" or "../" repeated
  // leave one step, not thousands: a "." whose next steps can only go on at a folder anyway
  // ("./x", "./**/x", "./.."), "**" right after "**" (any folders, then any folders), and a climb
  // right after a climb (one climb of both their levels). A step that a Fork or Jump leads to is
  // led to the step that now does what it did; a climb led to is never folded into the one
  // before.
  void drop_needless_steps() {
    const auto& steps = pattern_.steps;
    const std::size_t count = steps.size();
    const std::vector<bool> needs_folder = steps_needing_a_folder(steps);
    std::vector<bool> led_to(count + 1, false);
    for (const auto& step : steps) {
      if (has_target(step)) {
        led_to[step.target] = true;
      }
    }
    std::vector<GlobStep> kept;
    std::vector<std::size_t> new_index(count + 1);
    std::vector<bool> dropped(count, false);
    for (std::size_t i = 0; i < count; ++i) {
      const bool needless_dir = steps[i].kind == StepKind::RequireDir && needs_folder[i + 1];
      const bool repeated_recursive = steps[i].kind == StepKind::Recursive && !kept.empty() &&
                                      kept.back().kind == StepKind::Recursive;
      const bool repeated_climb = steps[i].kind == StepKind::Climb && !led_to[i] && !kept.empty() &&
                                  kept.back().kind == StepKind::Climb;
      if (needless_dir) {
        dropped[i] = true;
      } else if (repeated_climb) {
        kept.back().levels += steps[i].levels;
        new_index[i] = kept.size() - 1; // led to by nothing
      } else if (repeated_recursive) {
        dropped[i] = true;
        new_index[i] = kept.size() - 1;
      } else {
        new_index[i] = kept.size();
        kept.push_back(steps[i]);
      }
    }
    new_index[count] = kept.size();
    for (std::size_t i = count; i-- > 0;) {
      if (dropped[i] && steps[i].kind == StepKind::RequireDir) {
        new_index[i] = new_index[i + 1];
      }
    }
    for (auto& step : kept) {
      if (has_target(step)) {
        step.target = new_index[step.target];
      }
    }
    pattern_.steps = std::move(kept);
  }

  struct GuardOrder {
    bool operator()(const GlobGuard& a, const GlobGuard& b) const {
      return std::tie(a.component, a.inner) < std::tie(b.component, b.inner);
    }
  };

  GlobPattern pattern_;
  std::map<std::u32string, std::size_t> component_ids_;
  std::map<GlobGuard, std::size_t, GuardOrder> guard_ids_;
  std::vector<std::size_t> guard_depths_;        // by guard index
  std::unordered_set<std::size_t> named_guards_; // the guards made after a name
  std::size_t forks_ = 0;
};

} // namespace

GlobCharSet::GlobCharSet(std::vector<Range> ranges) {
  std::erase_if(ranges, [](const Range& range) { return range.first > range.last; });
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.first < b.first; });
  for (const auto& range : ranges) {
    if (!ranges_.empty() && range.first <= ranges_.back().last + 1) {
      ranges_.back().last = std::max(ranges_.back().last, range.last);
    } else {
      ranges_.push_back(range);
    }
  }
  for (const auto& range : ranges_) {
    for (char32_t c = range.first; c <= range.last && c < 128; ++c) {
      ascii_[c / 64] |= std::uint64_t{1} << (c % 64);
    }
  }
}

bool GlobCharSet::contains(char32_t c) const {
  if (c < 128) {
    return (ascii_[c / 64] >> (c % 64) & 1U) != 0;
  }
  // The last range that starts at or before c.
  const auto after =
      std::upper_bound(ranges_.begin(), ranges_.end(), c,
                       [](char32_t value, const Range& r) { return value < r.first; });
  return after != ranges_.begin() && c <= std::prev(after)->last;
}

bool GlobToken::takes(char32_t character) const {
  switch (kind) {
  case Kind::Char:
    return c == character;
  case Kind::AnyChar:
    return true;
  case Kind::AnyWithin:
    return set.contains(character);
  case Kind::AnyExcept:
    return !set.contains(character);
  default:
    return false;
  }
}

std::u32string decode_lossy(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t offset = 0;
  while (offset < text.size()) {
    out.push_back(
        base::utf8::decode_next(text, offset).value_or(base::utf8::kReplacementCharacter));
  }
  return out;
}

std::optional<std::u32string> GlobComponent::literal() const {
  if (measured_ && !plain_) {
    return std::nullopt;
  }
  std::u32string text;
  for (const auto& token : tokens) {
    if (token.kind != Kind::Char) {
      return std::nullopt;
    }
    text.push_back(token.c);
  }
  return text;
}

void GlobComponent::measure() {
  min_length =
      static_cast<std::size_t>(std::count_if(tokens.begin(), tokens.end(), [](const GlobToken& t) {
        return t.kind != Kind::AnySequence;
      }));
  plain_ = std::all_of(tokens.begin(), tokens.end(),
                       [](const GlobToken& t) { return t.kind == Kind::Char; });
  measured_ = true;
}

GlobComponent::Test GlobComponent::test(std::u32string_view name) const {
  if (name.size() < min_length) {
    return {false, 1};
  }
  std::size_t built = 0;
  std::size_t built_bytes = 0;
  if (!matcher_) {
    matcher_ = std::make_shared<const GlobMatcher>(tokens);
    built = matcher_->built();
    built_bytes = matcher_->bytes();
  }
  const auto run = matcher_->test(name);
  return {run.matched, built + run.work, built_bytes};
}

namespace {

// A vector's block and its allocator's bookkeeping.
template <class T> std::size_t vector_bytes(const std::vector<T>& items) {
  constexpr std::size_t kBlockOverhead = 16;
  return items.capacity() == 0 ? 0 : items.capacity() * sizeof(T) + kBlockOverhead;
}

} // namespace

std::size_t GlobComponent::bytes() const {
  std::size_t bytes = vector_bytes(tokens);
  for (const auto& token : tokens) {
    bytes += vector_bytes(token.set.ranges());
  }
  return bytes;
}

std::size_t GlobComponent::matcher_bytes() const {
  return matcher_ ? matcher_->bytes() : 0;
}

std::size_t GlobPattern::bytes() const {
  std::size_t bytes = sizeof(GlobPattern) + vector_bytes(components) + vector_bytes(steps) +
                      vector_bytes(guards) + needs_folder.capacity() / 8;
  for (const auto& component : components) {
    bytes += component.bytes();
  }
  for (const auto& guard : guards) {
    bytes += vector_bytes(guard.inner);
  }
  return bytes;
}

std::size_t GlobPattern::matcher_bytes() const {
  std::size_t bytes = 0;
  for (const auto& component : components) {
    bytes += component.matcher_bytes();
  }
  return bytes;
}

std::vector<bool> steps_needing_a_folder(const std::vector<GlobStep>& steps) {
  const std::size_t count = steps.size();
  std::vector<bool> needs_folder(count + 1, false);
  for (std::size_t i = count; i-- > 0;) {
    switch (steps[i].kind) {
    case StepKind::Recursive:
      needs_folder[i] = needs_folder[i + 1];
      break;
    case StepKind::Fork:
      needs_folder[i] = needs_folder[i + 1] && needs_folder[steps[i].target];
      break;
    case StepKind::Jump:
      needs_folder[i] = needs_folder[steps[i].target];
      break;
    default:
      needs_folder[i] = true;
    }
  }
  return needs_folder;
}

base::Result<GlobPattern> compile_glob(std::string_view pattern, std::size_t position_offset) {
  const std::u32string chars = decode_lossy(pattern);
  Tokenizer tokens(chars, position_offset);
  StepBuilder builder;
  GlobComponent component; // the component being read
  bool ends_in_recursive = false;
  bool after_recursive = false; // the token before was "**"
  // Turns the component read so far into its steps; empty components (doubled separators) give
  // none.
  auto finish_component = [&]() -> base::Result<void> {
    if (component.tokens.empty()) {
      return {};
    }
    ends_in_recursive = false;
    const auto literal = component.literal();
    base::Result<void> built;
    if (literal == U".") {
      builder.require_dir();
    } else if (literal == U"..") {
      built = builder.climb();
    } else {
      builder.match(component);
    }
    component.tokens.clear();
    return built;
  };
  while (!tokens.done()) {
    auto token = tokens.next();
    if (!token) {
      return base::Err{std::move(token).error()};
    }
    const bool recursive = token->kind == Kind::AnyRecursiveSequence;
    base::Result<void> built;
    if (recursive) {
      if (!after_recursive) {
        built = finish_component();
        builder.recursive();
        ends_in_recursive = true;
      }
    } else if (token->kind == Kind::Char && is_separator(token->c)) {
      built = finish_component();
    } else {
      component.tokens.push_back(std::move(*token));
    }
    after_recursive = recursive;
    if (!built) {
      return base::Err{std::move(built).error()};
    }
  }
  if (auto built = finish_component(); !built) {
    return base::Err{std::move(built).error()};
  }
  // A "**" that ends the pattern stands for one or more folders below, not for the place itself.
  if (ends_in_recursive) {
    builder.match(GlobComponent{{GlobToken{Kind::AnySequence}}});
    builder.require_dir();
  }
  if (!chars.empty() && is_separator(chars.back())) {
    builder.require_dir();
  }
  return builder.finish();
}

} // namespace trelm_chat_runner::tools
