// Markdown conversion and block splitting on inputs a model can produce, each at 12 kB and
// 120 kB; and the work of one streamed token (split, convert new finished blocks, convert the
// open block) at a 1 kB and an 80 kB answer.
//
// With --check, measures each case briefly and fails when time grows faster than the input:
// a 10x larger input within 15x the time, a token at 80 kB within 2x of one at 1 kB (each the
// median ratio of back-to-back rounds).

#include "bench_clock.hpp"
#include "bench_main.hpp"
#include "markdown_documents.hpp"
#include "ui/chat/transcript/markdown.hpp"
#include "ui/chat/transcript/markdown_blocks.hpp"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

using ui::chat::transcript::finished_markdown_blocks;
using ui::chat::transcript::markdown_to_html;

std::string repeated(std::string_view piece, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) {
    out += piece;
  }
  return out;
}

// A table of one header row and one body row with as many columns as fit.
std::string table_row(std::size_t bytes) {
  std::size_t cells = bytes / 8;
  return repeated("|a", 2 * cells) + "|\n" + repeated("|---", 4 * cells) + "|\n" +
         repeated("|b", 2 * cells) + "|\n";
}

std::string wide_header_over_short_rows(std::size_t bytes) {
  std::string out = repeated("|a", 200) + "|\n" + repeated("|---", 400) + "|\n";
  return out + repeated("|x\n", bytes - std::min(bytes, out.size()));
}

std::string growing_backtick_runs(std::size_t bytes) {
  std::string out;
  for (std::size_t run = 1; out.size() < bytes; ++run) {
    out += std::string(run % 300 + 1, '`') + "a";
  }
  return out;
}

std::string references_and_uses(std::size_t bytes) {
  std::string out;
  for (int i = 0; out.size() < bytes / 2; ++i) {
    out += "[r" + std::to_string(i) + "]: /u" + std::to_string(i) + "\n";
  }
  return out + "\n" + repeated("[r1] [x][r2] ", bytes / 2);
}

struct Input {
  const char* name;
  std::function<std::string(std::size_t)> make;
};

const std::vector<Input>& inputs() {
  static const std::vector<Input> all{
      {"images_of_empty_links", [](std::size_t n) { return repeated("![[]()", n); }},
      {"one_table_row", table_row},
      {"wide_header_short_rows", wide_header_over_short_rows},
      {"nested_quotes", [](std::size_t n) { return repeated(">", n) + " a\n"; }},
      {"nested_lists", [](std::size_t n) { return repeated("- ", n) + "a\n"; }},
      {"nested_emphasis",
       [](std::size_t n) { return repeated("**a ", n / 2) + repeated("a** ", n / 2); }},
      {"emphasis_runs",
       [](std::size_t n) { return repeated("*", n / 2) + "a" + repeated("*", n / 2); }},
      {"backtick_runs", growing_backtick_runs},
      {"open_brackets", [](std::size_t n) { return repeated("[", n); }},
      {"unfinished_links", [](std::size_t n) { return repeated("[a](", n); }},
      {"asterisks", [](std::size_t n) { return repeated("*", n); }},
      {"raw_html_starts", [](std::size_t n) { return repeated("<a ", n); }},
      {"entity_starts", [](std::size_t n) { return repeated("&#", n); }},
      {"references", references_and_uses},
      {"loose_list", [](std::size_t n) { return repeated("- a\n\n", n); }},
      {"paragraphs", [](std::size_t n) { return repeated("a *b* `c`\n\n", n); }},
      {"open_fence", [](std::size_t n) { return "```\n" + repeated("a\n\nb\n", n); }},
      // The parser leaves these emphases open: the writer's stack of open elements grows.
      {"emphasis_left_open", [](std::size_t n) { return repeated("*[](*) _[](_) ", n); }},
  };
  return all;
}

// A streamed answer: the text so far, its finished blocks' HTML and where the open block starts.
struct Stream {
  std::string text;
  std::vector<std::string> finished_html;
  std::size_t open_begin = 0;

  // One token: finish what has finished, then convert the open block again.
  std::size_t append(std::string_view token) {
    text += token;
    for (std::size_t end : finished_markdown_blocks(text, open_begin)) {
      finished_html.push_back(
          markdown_to_html(std::string_view(text).substr(open_begin, end - open_begin)));
      open_begin = end;
    }
    return markdown_to_html(std::string_view(text).substr(open_begin)).size();
  }
};

constexpr std::size_t kToken = 4;

// A stream at `bytes` of answer (the guide repeated).
Stream stream_at(std::size_t bytes) {
  Stream stream;
  std::string answer = repeated(markdown_documents::kGuide, bytes);
  for (std::size_t at = 0; at < bytes; at += 4096) {
    stream.append(std::string_view(answer).substr(at, 4096));
  }
  return stream;
}

// The mean time of one token over one more copy of the guide.
double token_ns(const Stream& start) {
  Stream stream = start;
  std::string_view guide = markdown_documents::kGuide;
  auto begin = bench_support::ThreadCpuClock::now();
  std::size_t tokens = 0;
  for (std::size_t at = 0; at < guide.size(); at += kToken, ++tokens) {
    benchmark::DoNotOptimize(stream.append(guide.substr(at, kToken)));
  }
  return std::chrono::duration<double, std::nano>(bench_support::ThreadCpuClock::now() - begin)
             .count() /
         static_cast<double>(tokens);
}

void BM_Convert(benchmark::State& state, const Input& input) {
  std::string text = input.make(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(markdown_to_html(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Split(benchmark::State& state, const Input& input) {
  std::string text = input.make(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(finished_markdown_blocks(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_StreamToken(benchmark::State& state) {
  Stream start = stream_at(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(token_ns(start));
  }
}

void register_benchmarks() {
  for (const Input& input : inputs()) {
    benchmark::RegisterBenchmark((std::string("BM_Convert/") + input.name).c_str(), BM_Convert,
                                 input)
        ->Arg(12'000)
        ->Arg(120'000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_Split/") + input.name).c_str(), BM_Split, input)
        ->Arg(12'000)
        ->Arg(120'000)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_StreamToken", BM_StreamToken)
      ->Arg(1'000)
      ->Arg(80'000)
      ->Unit(benchmark::kMillisecond);
}

double round_ns(const std::function<void()>& call, int repeats);

// How many calls make a round of a few milliseconds. Calibrated on batches rather than one call:
// one call of a few microseconds, preempted once on a busy machine, would make rounds of a single
// call whose times are mostly the clock's and the scheduler's.
int repeats_for(const std::function<void()>& call) {
  call(); // warm up
  int repeats = 1;
  while (repeats < (1 << 20) && round_ns(call, repeats) * repeats < 1e6) {
    repeats *= 2;
  }
  return repeats * 3;
}

double round_ns(const std::function<void()>& call, int repeats) {
  auto start = bench_support::ThreadCpuClock::now();
  for (int i = 0; i < repeats; ++i) {
    call();
  }
  return std::chrono::duration<double, std::nano>(bench_support::ThreadCpuClock::now() - start)
             .count() /
         repeats;
}

// Small and large measured in alternating rounds, each pair of rounds back to back so that both
// see the same load on the machine. The ratio is the median of the pairs' ratios: a round that
// another program slowed down moves one pair, not the result. The times shown are the fastest.
struct Comparison {
  double small_ns;
  double large_ns;
  double ratio;
};

Comparison compare(const std::function<double()>& small_round,
                   const std::function<double()>& large_round) {
  constexpr std::size_t kRounds = 15;
  std::array<double, kRounds> small_ns{};
  std::array<double, kRounds> large_ns{};
  std::array<double, kRounds> ratios{};
  for (std::size_t round = 0; round < kRounds; ++round) {
    small_ns[round] = small_round();
    large_ns[round] = large_round();
    ratios[round] = large_ns[round] / small_ns[round];
  }
  std::nth_element(ratios.begin(), ratios.begin() + kRounds / 2, ratios.end());
  return {*std::min_element(small_ns.begin(), small_ns.end()),
          *std::min_element(large_ns.begin(), large_ns.end()), ratios[kRounds / 2]};
}

Comparison compare_calls(const std::function<void()>& small, const std::function<void()>& large) {
  const int small_repeats = repeats_for(small);
  const int large_repeats = repeats_for(large);
  return compare([&] { return round_ns(small, small_repeats); },
                 [&] { return round_ns(large, large_repeats); });
}

bool check_ratio(const char* name, const Comparison& c, double limit) {
  const bool ok = c.ratio <= limit;
  std::printf("%-34s small %9.3f ms  large %9.3f ms  ratio %5.2f (limit %.0f) %s\n", name,
              c.small_ns / 1e6, c.large_ns / 1e6, c.ratio, limit, ok ? "ok" : "TOO SLOW");
  return ok;
}

int check() {
  int failures = 0;
  int checks = 0;
  for (const Input& input : inputs()) {
    std::string small = input.make(12'000);
    std::string large = input.make(120'000);
    for (bool split : {false, true}) {
      auto run = [split](const std::string& text) {
        return [split, &text] {
          if (split) {
            benchmark::DoNotOptimize(finished_markdown_blocks(text));
          } else {
            benchmark::DoNotOptimize(markdown_to_html(text));
          }
        };
      };
      std::string name = std::string(split ? "split " : "convert ") + input.name;
      ++checks;
      failures += check_ratio(name.c_str(), compare_calls(run(small), run(large)), 15.0) ? 0 : 1;
    }
  }
  Stream short_answer = stream_at(1'000);
  Stream long_answer = stream_at(80'000);
  ++checks;
  failures += check_ratio("streamed token, 1 kB vs 80 kB",
                          compare([&] { return token_ns(short_answer); },
                                  [&] { return token_ns(long_answer); }),
                          2.0)
                  ? 0
                  : 1;
  std::printf("%d passed, %d failed\n", checks - failures, failures);
  return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  // On a virtual machine page faults can cost more than the conversion, and whether an input size
  // pays them on every call depends on glibc's adaptive mmap threshold, which the other sizes'
  // calls move. Keeping freed memory in the process makes each size measure its own work.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  return bench_support::main_with_check(argc, argv, check, register_benchmarks);
}
