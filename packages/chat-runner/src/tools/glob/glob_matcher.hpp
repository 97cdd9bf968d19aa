#pragma once
// Whether a name matches one component of a pattern, in time linear in the name's length whatever
// the component holds: the component runs as a bit-parallel automaton ("shift-and" with
// self-loops). Its tokens other than "*" are t_0..t_{k-1}; bit j of the state means "t_0..t_{j-1}
// have matched the name so far", and a "*" before t_j (or at the end, j = k) keeps bit j set
// whatever comes. For each character c the state becomes ((state & takes(c)) << 1) |
// (state & loops), where takes(c) holds bit j when t_j takes c; the name matches when bit k is
// set at its end. Each character costs a few operations per 64 bits of state: one word for a
// component of up to 63 tokens, four for the longest one a name of 255 characters can match.
// What a test did is told, so that a call pays for it: the state's words times the characters
// read before the answer was known, the searches for wide characters' spans, and the tables the
// matcher built.

#include "glob/glob_pattern.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace trelm_chat_runner::tools {

class GlobMatcher {
public:
  // Building takes time linear in the tokens and their sets' ranges (and their sorting).
  explicit GlobMatcher(const std::vector<GlobToken>& tokens);

  // Whether the name matches, and the work it took: its start, the state's words times the
  // characters read (the matcher gives up once no way through the component is left), and for
  // each character from 128 on the steps of the search for its span.
  struct Test {
    bool matched = false;
    std::size_t work = 0;
  };
  Test test(std::u32string_view name) const;
  // What building took, in the same measure: a row of the state's words for each character
  // below 128 and each span of the others, a look at each token for each character below 128,
  // and the sorting of the spans' ends.
  std::size_t built() const { return built_; }
  // What it holds in memory: its tables and itself.
  std::size_t bytes() const;

private:
  template <class State> Test run(State state, std::u32string_view name) const;
  // The state bits of the tokens that take `c`, a character from 128 on: words_ words.
  const std::uint64_t* takes_wide(char32_t c) const;

  void add_ascii_rows(const std::vector<const GlobToken*>& tokens);
  void add_wide_rows(const std::vector<const GlobToken*>& tokens);

  std::size_t words_ = 1;
  std::size_t built_ = 0;
  std::size_t wide_search_ = 0; // the work of the search for a wide character's span
  std::size_t last_ = 0;        // k: the bit that means "matched"
  std::vector<std::uint64_t> loops_;
  // takes(c) for c below 128, a row of words_ words each.
  std::vector<std::uint64_t> ascii_;
  // takes(c) for the characters from 128 on, which the tokens split into spans that each take the
  // same tokens: a span runs from its start to the next span's start; rows as for ascii_.
  std::vector<char32_t> wide_starts_;
  std::vector<std::uint64_t> wide_;
};

} // namespace trelm_chat_runner::tools
