// "fs.glob" throughput, over three generated trees:
// - wide: 100,000 files in 1,000 folders, "**/*.txt" (400 matches, under the tool's match limit,
//   so every run walks the whole tree);
// - deep: a chain of 40 nested folders "a", each holding a few files, walked once with the plain
//   "**/*.txt", once with "**/a/**/a/**/a/**/zzz", whose cost must not explode with the number of
//   "**", once with "a/../" written 6,000 times (30 kB) before "**/*.txt", whose cost must not
//   grow with the square of the number of climbs, and once with "**/../" written 16 times (as
//   often as a pattern may) before "**/*.txt", whose climbs back must not walk the tree again;
// - names: one folder of 10,000 files with 200-byte names and a folder "Projects", listed once
//   with the plain "*", once with a 64 kB bracket set (65,530 times "#", and 21,000 distinct
//   characters), whose cost must not grow with the set's size, and once with 5,000 distinct
//   guards "*[s-X]/../" before "*", whose cost must not grow with the number of guards times the
//   folder's entries.
//
// With --check, measures the deep and the names trees briefly and fails when any of those
// patterns costs more than 10 times the plain one on the same tree.

#include "base/utf8.hpp"
#include "bench_main.hpp"
#include "runner_tool_call.hpp"

#include <benchmark/benchmark.h>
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
constexpr int kForks = 16; // as often as the tool takes "**/.." in one pattern
constexpr double kMaxForksRatio = 10.0;

constexpr int kNamedFiles = 10000;
constexpr std::size_t kNameBytes = 200;
constexpr const char* kAnyName = "*";
constexpr std::size_t kSetBytes = 65530;
constexpr char32_t kFirstWide = 0x4E00;
constexpr std::size_t kWideCharacters = 21000; // 63 kB: three bytes each
constexpr int kGuards = 5000;
constexpr double kMaxNamesRatio = 10.0;

std::string utf8(char32_t c) {
  std::string text;
  base::utf8::append(text, c);
  return text;
}

// "*[###...#]": one character, 65,530 times over.
std::string repeated_set_pattern() {
  return "*[" + std::string(kSetBytes, '#') + "]";
}

// "*[...]" of 21,000 distinct characters, none of them in the names.
std::string distinct_set_pattern() {
  std::string pattern = "*[";
  for (char32_t c = kFirstWide; c < kFirstWide + kWideCharacters; ++c) {
    pattern += utf8(c);
  }
  return pattern + "]";
}

// "*[s-X]/../" for 5,000 distinct X, then "*": each guard holds ("Projects" ends in "s").
std::string distinct_guards_pattern() {
  std::string pattern;
  for (char32_t x = U't'; x < U't' + kGuards; ++x) {
    pattern += "*[s-" + utf8(x) + "]/../";
  }
  return pattern + kAnyName;
}

// "**/../" as often as a pattern may hold it, then the plain pattern.
std::string forks_pattern() {
  std::string pattern;
  for (int i = 0; i < kForks; ++i) {
    pattern += "**/../";
  }
  return pattern + kPlainPattern;
}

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

// 10,000 files of 200-byte names (none ends in "#" or in a character of the distinct set) and
// a folder "Projects".
class NamesTree {
public:
  NamesTree() {
    fs::create_directory(root() / "Projects");
    char prefix[16];
    for (int file = 0; file < kNamedFiles; ++file) {
      std::snprintf(prefix, sizeof prefix, "n%05d-", file);
      std::string name = prefix;
      name.append(kNameBytes - name.size(), 'x');
      std::ofstream(root() / name) << 'x';
    }
  }
  const fs::path& root() const { return folder_.path(); }

private:
  test_support::TempFolder folder_{"trelm-glob-names"};
};

const WideTree& wide_tree() {
  static const WideTree instance;
  return instance;
}

const DeepTree& deep_tree() {
  static const DeepTree instance;
  return instance;
}

const NamesTree& names_tree() {
  static const NamesTree instance;
  return instance;
}

// One "fs.glob" call run to its end; the number of matches, or none when the call failed.
std::optional<std::size_t> glob(bench_support::ToolCaller& caller, const fs::path& root,
                                const std::string& pattern) {
  auto outcome = caller.call(root, "fs.glob", {{"pattern", pattern}});
  if (!outcome || !outcome->ok()) {
    return std::nullopt;
  }
  return outcome->value()["matches"].size();
}

void run_benchmark(benchmark::State& state, const fs::path& root, const std::string& pattern) {
  bench_support::ToolCaller caller;
  std::size_t matches = 0;
  for (auto _ : state) {
    auto found = glob(caller, root, pattern);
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

void BM_GlobDeepTreeForks(benchmark::State& state) {
  run_benchmark(state, deep_tree().root(), forks_pattern());
}
BENCHMARK(BM_GlobDeepTreeForks)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GlobNamesPlain(benchmark::State& state) {
  run_benchmark(state, names_tree().root(), kAnyName);
}
BENCHMARK(BM_GlobNamesPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlobNamesRepeatedSet(benchmark::State& state) {
  run_benchmark(state, names_tree().root(), repeated_set_pattern());
}
BENCHMARK(BM_GlobNamesRepeatedSet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlobNamesDistinctSet(benchmark::State& state) {
  run_benchmark(state, names_tree().root(), distinct_set_pattern());
}
BENCHMARK(BM_GlobNamesDistinctSet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlobNamesDistinctGuards(benchmark::State& state) {
  run_benchmark(state, names_tree().root(), distinct_guards_pattern());
}
BENCHMARK(BM_GlobNamesDistinctGuards)->Unit(benchmark::kMillisecond)->UseRealTime();

// The median time of one call, in microseconds; none when a call failed.
std::optional<double> median_call_us(const fs::path& root, const std::string& pattern) {
  bench_support::ToolCaller caller;
  return bench_support::median_call_us([&] { return glob(caller, root, pattern).has_value(); });
}

// Whether `pattern` costs at most `limit` times `plain` on the same tree; prints the figures.
bool within_ratio(const fs::path& root, const char* tree, const char* plain, double plain_us,
                  const std::string& name, const std::string& pattern, double limit) {
  const auto spent = median_call_us(root, pattern);
  if (!spent) {
    std::printf("fs.glob failed for %s\n", name.c_str());
    return false;
  }
  const double ratio = *spent / plain_us;
  const bool ok = ratio < limit;
  std::printf("%s: \"%s\" %.0f us, %s (%zu bytes) %.0f us, ratio %.2f (limit %.0f) %s\n", tree,
              plain, plain_us, name.c_str(), pattern.size(), *spent, ratio, limit,
              ok ? "ok" : "TOO SLOW");
  return ok;
}

bool deep_tree_within_ratios() {
  const fs::path& root = deep_tree().root();
  const auto plain = median_call_us(root, kPlainPattern);
  if (!plain) {
    std::printf("fs.glob failed\n");
    return false;
  }
  const std::string tree = std::to_string(kDeepLevels) + "-deep tree";
  const bool recursive_ok = within_ratio(root, tree.c_str(), kPlainPattern, *plain,
                                         std::string("\"") + kRecursivePattern + "\"",
                                         kRecursivePattern, kMaxRecursiveRatio);
  const bool climbs_ok =
      within_ratio(root, tree.c_str(), kPlainPattern, *plain,
                   "\"a/../\" x " + std::to_string(kClimbs) + " + \"" + kPlainPattern + "\"",
                   climbs_pattern(), kMaxClimbsRatio);
  const bool forks_ok = within_ratio(root, tree.c_str(), kPlainPattern, *plain,
                                     "\"**/../\" x 16 + \"" + std::string(kPlainPattern) + "\"",
                                     forks_pattern(), kMaxForksRatio);
  return recursive_ok && climbs_ok && forks_ok;
}

bool names_tree_within_ratios() {
  const fs::path& root = names_tree().root();
  const auto plain = median_call_us(root, kAnyName);
  if (!plain) {
    std::printf("fs.glob failed\n");
    return false;
  }
  const char* tree = "10,000 names of 200 bytes";
  const bool repeated_ok =
      within_ratio(root, tree, kAnyName, *plain, "\"*[\" + 65,530 x \"#\" + \"]\"",
                   repeated_set_pattern(), kMaxNamesRatio);
  const bool distinct_ok =
      within_ratio(root, tree, kAnyName, *plain, "\"*[\" + 21,000 distinct characters + \"]\"",
                   distinct_set_pattern(), kMaxNamesRatio);
  const bool guards_ok =
      within_ratio(root, tree, kAnyName, *plain, "\"*[s-X]/../\" x 5,000 distinct X + \"*\"",
                   distinct_guards_pattern(), kMaxNamesRatio);
  return repeated_ok && distinct_ok && guards_ok;
}

int check() {
  const bool deep_ok = deep_tree_within_ratios();
  const bool names_ok = names_tree_within_ratios();
  return deep_ok && names_ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  return bench_support::main_with_check(argc, argv, check);
}
