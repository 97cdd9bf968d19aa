// "fs.glob" throughput, over two generated trees:
// - wide: 100,000 files in 1,000 folders, "**/*.txt" (400 matches, under the tool's match limit,
//   so every run walks the whole tree);
// - deep: a chain of 40 nested folders "a", each holding a few files, walked once with the plain
//   "**/*.txt", once with "**/a/**/a/**/a/**/zzz", whose cost must not explode with the number of
//   "**", and once with "a/../" written 6,000 times (30 kB) before "**/*.txt", whose cost must not
//   grow with the square of the number of climbs.
//
// With --check, measures the deep tree briefly and fails when the "**"-heavy pattern or the 30 kB
// one costs more than 10 times the plain walk of the same tree.

#include "bench_main.hpp"
#include "bench_stats.hpp"
#include "trelm_chat_runner/tools/execute.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <test_support/files.hpp>
#include <vector>

namespace {

namespace fs = std::filesystem;
using trelm_chat_runner::tools::ToolOutcome;

constexpr int kTopFolders = 100;
constexpr int kSubFolders = 10;
constexpr int kFilesPerFolder = 100;
constexpr int kTotalFiles = kTopFolders * kSubFolders * kFilesPerFolder;
constexpr int kTextEvery = 250; // every 250th file is a ".txt": 400 matches

constexpr int kDeepLevels = 40;
constexpr int kFilesPerLevel = 10; // half of them ".txt"

constexpr const char* kPlainPattern = "**/*.txt";
constexpr const char* kRecursivePattern = "**/a/**/a/**/a/**/zzz";
constexpr double kMaxRecursiveRatio = 10.0;
constexpr int kClimbs = 6000;
constexpr double kMaxClimbsRatio = 10.0;

// "a/../" kClimbs times, then the plain pattern: 30 kB that match what the plain pattern matches.
std::string climbs_pattern() {
  std::string pattern;
  for (int i = 0; i < kClimbs; ++i) {
    pattern += "a/../";
  }
  return pattern + kPlainPattern;
}

// 100,000 files in 1,000 folders, made once per process and removed at exit.
class WideTree {
public:
  WideTree() {
    int index = 0;
    char name[64];
    for (int top = 0; top < kTopFolders; ++top) {
      for (int sub = 0; sub < kSubFolders; ++sub) {
        std::snprintf(name, sizeof name, "d%03d/s%d", top, sub);
        const fs::path folder = root() / name;
        fs::create_directories(folder);
        for (int file = 0; file < kFilesPerFolder; ++file, ++index) {
          std::snprintf(name, sizeof name, "f%03d.%s", file,
                        index % kTextEvery == 0 ? "txt" : "dat");
          std::ofstream(folder / name) << 'x';
        }
      }
    }
  }
  const fs::path& root() const { return folder_.path(); }

private:
  test_support::TempFolder folder_{"trelm-glob-bench"};
};

// a/a/a/... 40 deep, with files at every level.
class DeepTree {
public:
  DeepTree() {
    fs::path folder = root();
    char name[32];
    for (int level = 0; level < kDeepLevels; ++level) {
      folder /= "a";
      fs::create_directory(folder);
      for (int file = 0; file < kFilesPerLevel; ++file) {
        std::snprintf(name, sizeof name, "f%02d.%s", file, file % 2 == 0 ? "txt" : "dat");
        std::ofstream(folder / name) << 'x';
      }
    }
  }
  const fs::path& root() const { return folder_.path(); }

private:
  test_support::TempFolder folder_{"trelm-glob-deep"};
};

const WideTree& wide_tree() {
  static const WideTree instance;
  return instance;
}

const DeepTree& deep_tree() {
  static const DeepTree instance;
  return instance;
}

boost::asio::awaitable<std::optional<ToolOutcome>> glob_task(trelm_chat_runner::tools::ToolRun run,
                                                             std::string pattern) {
  auto task = trelm_chat_runner::tools::execute_tool(std::move(run), "fs.glob",
                                                     {{"pattern", std::move(pattern)}});
  co_return co_await std::move(task);
}

// One "fs.glob" call run to its end; the number of matches, or none when the call failed.
class GlobRunner {
public:
  std::optional<std::size_t> run(const fs::path& root, const std::string& pattern) {
    std::optional<ToolOutcome> outcome;
    trelm_chat_runner::tools::ToolRun run{
        {root}, std::chrono::seconds(120), std::chrono::seconds(5), false, pool_.get_executor()};
    boost::asio::co_spawn(context_, glob_task(std::move(run), pattern),
                          [&outcome](const std::exception_ptr&, std::optional<ToolOutcome> result) {
                            outcome = std::move(result);
                          });
    context_.restart();
    context_.run();
    if (!outcome || !outcome->ok()) {
      return std::nullopt;
    }
    return outcome->value()["matches"].size();
  }

  ~GlobRunner() { pool_.join(); }

private:
  boost::asio::io_context context_;
  boost::asio::thread_pool pool_{1};
};

void run_benchmark(benchmark::State& state, const fs::path& root, const std::string& pattern) {
  GlobRunner runner;
  std::size_t matches = 0;
  for (auto _ : state) {
    auto found = runner.run(root, pattern);
    if (!found) {
      state.SkipWithError("fs.glob failed");
      break;
    }
    matches = *found;
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = static_cast<double>(matches);
}

void BM_GlobWholeTree(benchmark::State& state) {
  run_benchmark(state, wide_tree().root(), kPlainPattern);
  state.counters["files"] =
      benchmark::Counter(static_cast<double>(kTotalFiles) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlobWholeTree)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlobDeepTreePlain(benchmark::State& state) {
  run_benchmark(state, deep_tree().root(), kPlainPattern);
}
BENCHMARK(BM_GlobDeepTreePlain)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GlobDeepTreeRecursive(benchmark::State& state) {
  run_benchmark(state, deep_tree().root(), kRecursivePattern);
}
BENCHMARK(BM_GlobDeepTreeRecursive)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GlobDeepTreeClimbs(benchmark::State& state) {
  run_benchmark(state, deep_tree().root(), climbs_pattern());
}
BENCHMARK(BM_GlobDeepTreeClimbs)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The median time of one call over a few rounds, in microseconds; none when a call failed.
std::optional<double> median_call_us(const fs::path& root, const std::string& pattern) {
  GlobRunner runner;
  if (!runner.run(root, pattern)) { // warm up the file system's caches
    return std::nullopt;
  }
  std::vector<double> rounds;
  for (int round = 0; round < 9; ++round) {
    constexpr int kCalls = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) {
      if (!runner.run(root, pattern)) {
        return std::nullopt;
      }
    }
    const auto spent = std::chrono::steady_clock::now() - start;
    rounds.push_back(std::chrono::duration<double, std::micro>(spent).count() / kCalls);
  }
  return bench_support::median(std::move(rounds));
}

// Whether `pattern` costs at most `limit` times the plain walk; prints the figures.
bool within_ratio(double plain_us, const std::string& name, const std::string& pattern,
                  double limit) {
  const auto spent = median_call_us(deep_tree().root(), pattern);
  if (!spent) {
    std::printf("fs.glob failed for %s\n", name.c_str());
    return false;
  }
  const double ratio = *spent / plain_us;
  const bool ok = ratio < limit;
  std::printf("%d-deep tree: \"%s\" %.0f us, %s %.0f us, ratio %.2f (limit %.0f) %s\n", kDeepLevels,
              kPlainPattern, plain_us, name.c_str(), *spent, ratio, limit, ok ? "ok" : "TOO SLOW");
  return ok;
}

int check() {
  const auto plain = median_call_us(deep_tree().root(), kPlainPattern);
  if (!plain) {
    std::printf("fs.glob failed\n");
    return 1;
  }
  const bool recursive_ok = within_ratio(*plain, std::string("\"") + kRecursivePattern + "\"",
                                         kRecursivePattern, kMaxRecursiveRatio);
  const std::string climbs = climbs_pattern();
  const bool climbs_ok =
      within_ratio(*plain,
                   "\"a/../\" x " + std::to_string(kClimbs) + " + \"" + kPlainPattern + "\" (" +
                       std::to_string(climbs.size()) + " bytes)",
                   climbs, kMaxClimbsRatio);
  return recursive_ok && climbs_ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  return bench_support::main_with_check(argc, argv, check);
}
