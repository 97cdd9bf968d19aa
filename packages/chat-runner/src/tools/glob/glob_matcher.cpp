#include "glob/glob_matcher.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <utility>

namespace trelm_chat_runner::tools {
namespace {

using Kind = GlobToken::Kind;

constexpr char32_t kFirstWide = 128;
constexpr char32_t kLastCharacter = std::numeric_limits<char32_t>::max();
constexpr std::size_t kWordBits = 64;
// What a step of the search for a wide character's span costs, in passes of one word of state:
// a branch the processor cannot foresee, into a table that may be far from its cache.
constexpr std::size_t kSearchStepWork = 3;
// What starting a test costs, in the same measure: the call, and its state set up.
constexpr std::size_t kStartWork = 8;

void set_bit(std::uint64_t* row, std::size_t bit) {
  row[bit / kWordBits] |= std::uint64_t{1} << (bit % kWordBits);
}

void flip_bit(std::uint64_t* row, std::size_t bit) {
  row[bit / kWordBits] ^= std::uint64_t{1} << (bit % kWordBits);
}

// Where the set of tokens that take a wide character changes: at `at`, token `bit` starts or
// stops taking it.
struct Toggle {
  char32_t at;
  std::size_t bit;
};

// Token `bit` takes (or, for "[!...]", stops taking) the wide characters first..last.
void add_span(std::vector<Toggle>& toggles, char32_t first, char32_t last, std::size_t bit) {
  first = std::max(first, kFirstWide);
  if (first > last) {
    return;
  }
  toggles.push_back({first, bit});
  if (last != kLastCharacter) {
    toggles.push_back({last + 1, bit});
  }
}

} // namespace

GlobMatcher::GlobMatcher(const std::vector<GlobToken>& tokens) {
  // The tokens but "*": each "*" becomes a loop on the state before the next token; a run of
  // them is one loop.
  std::vector<const GlobToken*> steps;
  std::vector<std::size_t> loops;
  for (const auto& token : tokens) {
    if (token.kind == Kind::AnySequence) {
      loops.push_back(steps.size());
    } else {
      steps.push_back(&token);
    }
  }
  last_ = steps.size();
  words_ = last_ / kWordBits + 1;
  loops_.assign(words_, 0);
  for (std::size_t bit : loops) {
    set_bit(loops_.data(), bit);
  }
  add_ascii_rows(steps);
  add_wide_rows(steps);
}

void GlobMatcher::add_ascii_rows(const std::vector<const GlobToken*>& tokens) {
  ascii_.assign(kFirstWide * words_, 0);
  built_ += kFirstWide * (words_ + tokens.size());
  for (char32_t c = 0; c < kFirstWide; ++c) {
    std::uint64_t* row = &ascii_[c * words_];
    for (std::size_t bit = 0; bit < tokens.size(); ++bit) {
      if (tokens[bit]->takes(c)) {
        set_bit(row, bit);
      }
    }
  }
}

// One row per span of wide characters that take the same tokens: "?" and "[!...]" take every
// character but those their toggles leave out, plain characters and "[...]" only those their
// toggles take in. The rows grow with the sets' ranges, not with the characters they hold.
void GlobMatcher::add_wide_rows(const std::vector<const GlobToken*>& tokens) {
  std::vector<std::uint64_t> all(words_, 0);
  std::vector<Toggle> toggles;
  for (std::size_t bit = 0; bit < tokens.size(); ++bit) {
    const GlobToken& token = *tokens[bit];
    if (token.kind == Kind::AnyChar || token.kind == Kind::AnyExcept) {
      set_bit(all.data(), bit);
    }
    if (token.kind == Kind::Char) {
      add_span(toggles, token.c, token.c, bit);
    } else if (token.kind == Kind::AnyWithin || token.kind == Kind::AnyExcept) {
      for (const auto& range : token.set.ranges()) {
        add_span(toggles, range.first, range.last, bit);
      }
    }
  }
  std::sort(toggles.begin(), toggles.end(),
            [](const Toggle& a, const Toggle& b) { return a.at < b.at; });
  wide_starts_.assign(1, kFirstWide);
  wide_ = std::move(all);
  for (const Toggle& toggle : toggles) {
    if (toggle.at != wide_starts_.back()) {
      wide_starts_.push_back(toggle.at);
      const std::size_t from = wide_.size() - words_; // the span before starts alike
      wide_.resize(wide_.size() + words_);
      std::copy_n(wide_.begin() + static_cast<std::ptrdiff_t>(from), words_,
                  wide_.begin() + static_cast<std::ptrdiff_t>(from + words_));
    }
    flip_bit(&wide_[wide_.size() - words_], toggle.bit);
  }
  built_ += toggles.size() * std::bit_width(toggles.size()) + wide_.size();
  wide_search_ = kSearchStepWork * std::bit_width(wide_starts_.size());
}

const std::uint64_t* GlobMatcher::takes_wide(char32_t c) const {
  // The last span that starts at or before c; the first starts at kFirstWide.
  const auto after = std::upper_bound(wide_starts_.begin(), wide_starts_.end(), c);
  const auto span = static_cast<std::size_t>(after - wide_starts_.begin()) - 1;
  return &wide_[span * words_];
}

template <class State>
GlobMatcher::Test GlobMatcher::run(State state, std::u32string_view name) const {
  std::size_t work = kStartWork;
  for (const char32_t c : name) {
    const bool wide = c >= kFirstWide;
    const std::uint64_t* taken = wide ? takes_wide(c) : &ascii_[c * state.size()];
    work += state.size() + (wide ? wide_search_ : 0);
    std::uint64_t carry = 0;
    std::uint64_t alive = 0;
    for (std::size_t word = 0; word < state.size(); ++word) {
      const std::uint64_t advanced = state[word] & taken[word];
      state[word] = (advanced << 1) | carry | (state[word] & loops_[word]);
      carry = advanced >> (kWordBits - 1);
      alive |= state[word];
    }
    if (alive == 0) {
      return {false, work}; // no way through the component is left
    }
  }
  return {(state[last_ / kWordBits] >> (last_ % kWordBits) & 1U) != 0, work};
}

GlobMatcher::Test GlobMatcher::test(std::u32string_view name) const {
  // The state on the stack, its size known to the compiler, for every component a name of up to
  // 255 characters can match; longer ones only match longer names.
  switch (words_) {
  case 1:
    return run(std::array<std::uint64_t, 1>{1}, name);
  case 2:
    return run(std::array<std::uint64_t, 2>{1}, name);
  case 3:
    return run(std::array<std::uint64_t, 3>{1}, name);
  case 4:
    return run(std::array<std::uint64_t, 4>{1}, name);
  default: {
    std::vector<std::uint64_t> state(words_, 0);
    state[0] = 1;
    return run(std::move(state), name);
  }
  }
}

std::size_t GlobMatcher::bytes() const {
  // Each table's block and its allocator's bookkeeping, and the shared block the matcher lives in.
  constexpr std::size_t kBlockOverhead = 16;
  constexpr std::size_t kSharedBlock = 32;
  const std::size_t words = loops_.capacity() + ascii_.capacity() + wide_.capacity();
  return kSharedBlock + sizeof(GlobMatcher) + 4 * kBlockOverhead + words * sizeof(std::uint64_t) +
         wide_starts_.capacity() * sizeof(char32_t);
}

} // namespace trelm_chat_runner::tools
