// The bit-parallel component matcher against a plain backtracking one, on seeded random
// components and names: sets and negated sets with ranges on both sides of ASCII, "?", runs of
// "*", characters beyond ASCII and U+FFFD, components long enough to need every state word (and
// more than a 255-character name can match).

#include "glob/glob_pattern.hpp"

#include <cstddef>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using trelm_chat_runner::tools::GlobCharSet;
using trelm_chat_runner::tools::GlobComponent;
using trelm_chat_runner::tools::GlobToken;
using Kind = GlobToken::Kind;

// Greedy matching that returns to the last "*" on a mismatch: correct, and slow on crafted
// components (name length times tokens).
bool backtracking_matches(const std::vector<GlobToken>& tokens, std::u32string_view name) {
  std::size_t t = 0;
  std::size_t n = 0;
  std::size_t star = std::u32string_view::npos;
  std::size_t star_name = 0;
  while (n < name.size()) {
    if (t < tokens.size() && tokens[t].kind == Kind::AnySequence) {
      star = t++;
      star_name = n;
    } else if (t < tokens.size() && tokens[t].takes(name[n])) {
      ++t;
      ++n;
    } else if (star != std::u32string_view::npos) {
      t = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && tokens[t].kind == Kind::AnySequence) {
    ++t;
  }
  return t == tokens.size();
}

// Characters around the edges the matcher has: ASCII's last and the first beyond it, a leading
// dot, neighbours beyond ASCII, U+FFFD (what bytes that are no UTF-8 become) and the last code
// point.
constexpr char32_t kAlphabet[] = {U'a',      U'b',      U'.',      U'z',      U'\x7F',
                                  U'\x80',   U'\u00E9', U'\u00EA', U'\u4E01', U'\u4E02',
                                  U'\uFFFD', U'\uFFFE', 0x10FFFF};

class Generator {
public:
  // Empty sets: a long component that holds one never matches.
  Generator(unsigned seed, bool empty_sets) : random_(seed), empty_sets_(empty_sets) {}

  std::size_t below(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
  }

  char32_t character() { return kAlphabet[below(std::size(kAlphabet))]; }

  // One to three ranges, some of a single character, some running across ASCII's end, some
  // empty (first after last) when empty sets are wanted.
  GlobCharSet set() {
    std::vector<GlobCharSet::Range> ranges;
    for (std::size_t i = below(3) + 1; i > 0; --i) {
      char32_t first = character();
      char32_t last = below(3) == 0 ? first : character();
      if (!empty_sets_ && first > last) {
        std::swap(first, last);
      }
      ranges.push_back({first, last});
    }
    return GlobCharSet(std::move(ranges));
  }

  GlobToken token() {
    switch (below(6)) {
    case 0:
    case 1:
      return GlobToken{Kind::Char, character()};
    case 2:
      return GlobToken{Kind::AnyChar};
    case 3:
      return GlobToken{Kind::AnySequence};
    case 4:
      return GlobToken{Kind::AnyWithin, 0, set()};
    default:
      return GlobToken{Kind::AnyExcept, 0, set()};
    }
  }

  // Tokens until `length` of them are not "*"; "*" comes alone or in runs.
  std::vector<GlobToken> component(std::size_t length) {
    std::vector<GlobToken> tokens;
    for (std::size_t placed = 0; placed < length;) {
      tokens.push_back(token());
      if (tokens.back().kind == Kind::AnySequence) {
        tokens.insert(tokens.end(), below(3), GlobToken{Kind::AnySequence});
      } else {
        ++placed;
      }
    }
    if (below(3) == 0) {
      tokens.push_back(GlobToken{Kind::AnySequence});
    }
    return tokens;
  }

  std::u32string name(std::size_t length) {
    std::u32string text;
    for (std::size_t i = 0; i < length; ++i) {
      text.push_back(character());
    }
    return text;
  }

  // A name the tokens would take, character by character, then at times one character changed,
  // added or taken away: long components seldom match a name drawn at random.
  std::u32string near_match(const std::vector<GlobToken>& tokens) {
    std::u32string text;
    for (const auto& token : tokens) {
      text += token.kind == Kind::AnySequence ? name(below(3)) : std::u32string(1, taken(token));
    }
    if (below(2) == 0 && !text.empty()) {
      const std::size_t at = below(text.size());
      switch (below(3)) {
      case 0:
        text[at] = character();
        break;
      case 1:
        text.insert(at, 1, character());
        break;
      default:
        text.erase(at, 1);
        break;
      }
    }
    return text;
  }

private:
  // A character of the alphabet that the token takes, from a random place on, when there is one.
  char32_t taken(const GlobToken& token) {
    const std::size_t start = below(std::size(kAlphabet));
    for (std::size_t i = 0; i < std::size(kAlphabet); ++i) {
      const char32_t c = kAlphabet[(start + i) % std::size(kAlphabet)];
      if (token.takes(c)) {
        return c;
      }
    }
    return kAlphabet[start];
  }

  std::mt19937 random_;
  bool empty_sets_;
};

struct Tally {
  int matched = 0;
  int refused = 0;
};

// The component, measured as a compiled pattern's are, against each name: the same answer as
// backtracking. Every name goes to the same component, whose matcher is built by the first.
void expect_agreement(const std::vector<GlobToken>& tokens,
                      const std::vector<std::u32string>& names, Tally& tally) {
  GlobComponent component(tokens);
  component.measure();
  for (const auto& name : names) {
    const bool expected = backtracking_matches(tokens, name);
    ASSERT_EQ(component.matches(name), expected)
        << "tokens " << tokens.size() << ", name of " << name.size() << " characters";
    (expected ? tally.matched : tally.refused) += 1;
  }
}

TEST(GlobMatcher, AgreesWithBacktrackingOnShortComponents) {
  Generator generate(20261216, true);
  Tally tally;
  for (int i = 0; i < 4000; ++i) {
    const auto tokens = generate.component(generate.below(7));
    std::vector<std::u32string> names;
    for (int j = 0; j < 3; ++j) {
      names.push_back(generate.name(generate.below(9)));
      names.push_back(generate.near_match(tokens));
    }
    expect_agreement(tokens, names, tally);
    if (HasFatalFailure()) {
      return;
    }
  }
  // Both answers come up often, or the comparison says little.
  EXPECT_GT(tally.matched, 2000);
  EXPECT_GT(tally.refused, 2000);
}

// Around each boundary of the state's 64-bit words, up to the longest component a name of 255
// characters can match, and beyond.
TEST(GlobMatcher, AgreesWithBacktrackingOnComponentsOfEveryStateSize) {
  Generator generate(31, false);
  Tally tally;
  const std::size_t lengths[] = {62,  63,  64,  65,  126, 127, 128, 129,
                                 190, 191, 192, 193, 254, 255, 256, 300};
  for (std::size_t length : lengths) {
    for (int i = 0; i < 40; ++i) {
      const auto tokens = generate.component(length);
      std::vector<std::u32string> names;
      names.reserve(5);
      for (int j = 0; j < 4; ++j) {
        names.push_back(generate.near_match(tokens));
      }
      names.push_back(generate.name(length + generate.below(4)));
      expect_agreement(tokens, names, tally);
      if (HasFatalFailure()) {
        return;
      }
    }
  }
  EXPECT_GT(tally.matched, 500);
  EXPECT_GT(tally.refused, 500);
}

} // namespace
