// "fs.glob" throughput, over generated trees:
// - wide: 100,000 files in 1,000 folders, "**/*.txt" (400 matches, under the tool's match limit,
//   so every run walks the whole tree);
// - deep: a chain of 40 nested folders "a", each holding a few files, walked once with the plain
//   "**/*.txt", once with "**/a/**/a/**/a/**/zzz", whose cost must not explode with the number of
//   "**", once with "a/../" written 6,000 times (30 kB) before "**/*.txt", whose cost must not
//   grow with the square of the number of climbs, once with "**/../" written 16 times (as
//   often as a pattern may) before "**/*.txt", whose climbs back must not walk the tree again,
//   and once with "**/", 16 distinct guards "*[a-X]/../" (as many as a pattern may hold), then
//   "*.txt", checked at every folder of the chain;
// - names: one folder of 10,000 files with 200-byte names and a folder "Projects", listed once
//   with the plain "*", once with a 64 kB bracket set (65,530 times "#", and 21,000 distinct
//   characters), whose cost must not grow with the set's size, and once with 16 distinct guards
//   "*[s-X]/../" before "*";
// - folders: one folder of 1,000 subfolders with 200-byte names of a long run of "x", only the
//   last ending in "z", listed with the plain "*" and with patterns that test every name at its
//   worst: 16 distinct guards "*[z-X]/../" before "*z" (each guard holds only at the last name,
//   so each is tested against every name); the one component "*" + 97 x "x" + "[z#]*z", which
//   a matcher that backtracks to its last "*" tries at every place of the run; and 16 distinct
//   guards of that kind, "*" + 97 x "x" + "[z-X]/../", before "*z";
// - revisits: 1,000 folders "c0000/in" and so on, walked plainly with "**/zz" (no match, so every
//   folder is walked: "**/*" would stop at its 500th match, a quarter of the way through) and with
//   patterns that bring the walk back to a folder many times: "**/../../*/*/zz/../../.." and
//   "**/../../*/.." (each folder climbed back to from each child), "**/../" 16 times before "zz";
//   and the same folders with 4,000 links back to the root beside them, walked with "**/zz" and
//   "**/*/*/zz/../../.." (the root reached once for each link). Each place is worked on once for
//   each step, so these must cost about what the plain walk costs, not grow with the folders.
//
// - budget: the shapes that cost minutes or gigabytes before one budget paid for all of a call's
//   work and memory, each against "**/x" on the same tree (or, for links, the same chain without
//   them): "**//" x 16,383 and "**/./" x 13,107 before "x" over 100 x 100 folders (steps never
//   folded); "**/" + "../" x 400 + "x" on a chain 800 deep (each folder opened from the root); a
//   chain 1,000 deep with 1,000 links at its bottom and a link "u" -> ".." at each level, "**/x"
//   (each link resolved along its whole path); "**" over 100,000 files 15 levels of 250-byte
//   names deep (each place holding its whole path); a chain 2,001 deep with 45 links at its
//   bottom leading one to the next through "a/../" x 810 and five links at the top that climb out
//   of the root and back in to the first of them, "*" and "**/x" (each top link resolved along the
//   whole chain for each link it met: a minute). Each must cost within 10x of the plain walk and
//   peak within 64 MB of its peak.
// - long names: a chain 160 deep of 255-byte names with 100,000 files of such names at its
//   bottom, "**/" then 163 components "*" + 200 x "a*" (64 kB): every file is tested against 161
//   of them, each test a microsecond, which once ran for minutes within its budget. It must cost
//   within 10x of "**/x" on the same tree, or be stopped by its budget within 12 s of processor
//   time.
// - emptied: a folder that held 300,000 names of 40 bytes once (the system reads all of its 24 MB
//   at each listing, however few names it holds now) and a fresh one, each holding only a link to
//   itself, walked with "?/" 40 times: the folder is listed at each step, priced by what the system
//   reads.
//
// With --check, measures the deep, the names, the folders, the revisits and the budget trees
// briefly and fails when any of those patterns costs more than 10 times the plain one on the same
// tree, or a budget pattern peaks more than 64 MB above the plain one; then runs every call of
// every family (the plain ones, the wide tree's, the long names' and the emptied folder's included)
// directly on its thread, prints its processor time per unit of work the budget counted, and fails
// when the largest is more than 3 times the smallest: the budget's prices must follow what the work
// costs. With --prices, fits each kind's price to those calls and prints it beside the price in use
// (how the prices of glob_work.hpp were found).

#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "bench_main.hpp"
#include "glob_unit_costs.hpp"
#include "process_memory.hpp"
#include "runner_tool_call.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <test_support/files.hpp>
#include <test_support/linked_chain.hpp>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder that once held this many names of this length (24 MB, more than a processor's caches
// hold) and holds a link to itself now, walked this many steps.
constexpr int kEmptiedNames = 300000;
constexpr int kEmptiedNameBytes = 40;
constexpr int kEmptiedSteps = 40;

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
constexpr int kGuards = 16; // as many distinct "name/.." as the tool takes in one pattern
constexpr double kMaxNamesRatio = 10.0;
constexpr double kMaxGuardsRatio = 10.0;

constexpr int kSubfolders = 1000;
constexpr const char* kLastFolderPattern = "*z";
constexpr std::size_t kCraftedRun = 97; // "x" after the "*" of a crafted component
constexpr double kMaxFoldersRatio = 10.0;

constexpr int kRevisitFolders = 1000;
constexpr int kLinksBack = 4000;
constexpr const char* kWalkPattern = "**/zz";
constexpr const char* kClimbBackPattern = "**/../../*/*/zz/../../..";
constexpr const char* kClimbBackShortPattern = "**/../../*/..";
constexpr const char* kLinksBackPattern = "**/*/*/zz/../../..";
constexpr double kMaxRevisitRatio = 10.0;

constexpr int kGridSide = 100;
constexpr int kUnfoldedRecursive = 16383; // "**//" as often as the longest pattern holds
constexpr int kUnfoldedDots = 13107;      // "**/./" likewise
constexpr int kClimbDepth = 800;
constexpr int kClimbsUp = 400;
constexpr int kLinkDepth = 1000;
constexpr int kLinksAtTheBottom = 1000;
constexpr int kLongPathLevels = 15;
constexpr std::size_t kLongPathName = 250;
constexpr int kLongPathFiles = 100000;
constexpr test_support::LinkedChainShape kLinkedChain{2001, 45, 810, 5};
constexpr const char* kPlainWalk = "**/x";
constexpr double kMaxBudgetRatio = 10.0;
constexpr double kMaxPeakAboveMb = 64.0;

constexpr int kLongNameLevels = 160;
constexpr std::size_t kLongName = 255;
constexpr int kLongNameFiles = 100000;
constexpr int kLongNameComponents = 163; // as many as the longest pattern holds
constexpr int kLongNameStars = 200;      // "a*" in each: four words of matcher state
constexpr double kMaxLongNamesRatio = 10.0;
constexpr double kMostLongNamesSeconds = 12.0;

constexpr double kMaxUnitCostSpread = 3.0;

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

// "{before}[{first}-X]/../" for kGuards distinct X after `first`: with `before` "*", each holds
// at a folder that holds a folder whose name ends in `first`.
std::string distinct_guards(char32_t first, const std::string& before = "*") {
  std::string guards;
  for (char32_t x = first + 1; x <= first + kGuards; ++x) {
    guards += before + "[" + utf8(first) + "-" + utf8(x) + "]/../";
  }
  return guards;
}

// "*" and a run of "x" shorter than the run in the folders tree's names: a matcher that goes back
// to the "*" on a mismatch tries the run at every place of the name's run.
std::string crafted_start() {
  return "*" + std::string(kCraftedRun, 'x');
}

// How the measured patterns name their parts.
std::string quoted(const std::string& pattern) {
  return "\"" + pattern + "\"";
}
std::string guards_count() {
  return std::to_string(kGuards) + " distinct X";
}
std::string crafted_start_label() {
  return "\"*\" + " + std::to_string(kCraftedRun) + " x \"x\"";
}

// One crafted component: "*", the run, "[z#]*z".
std::string crafted_component_pattern() {
  return crafted_start() + "[z#]" + kLastFolderPattern;
}

// The crafted guards "*", the run, "[z-X]/../" for kGuards distinct X, then "*z".
std::string crafted_guards_pattern() {
  return distinct_guards(U'z', crafted_start()) + kLastFolderPattern;
}

// "**/../" as often as a pattern may hold it, then `last`.
std::string forks_pattern(const std::string& last = kPlainPattern) {
  std::string pattern;
  for (int i = 0; i < kForks; ++i) {
    pattern += "**/../";
  }
  return pattern + last;
}

// "**/", the distinct guards, then "*.txt": the guards are checked at every folder of the chain
// ("a" ends in "a").
std::string deep_guards_pattern() {
  return "**/" + distinct_guards(U'a') + "*.txt";
}

// "a/../" kClimbs times, then the plain pattern: 30 kB that match what the plain pattern matches.
std::string climbs_pattern() {
  std::string pattern;
  for (int i = 0; i < kClimbs; ++i) {
    pattern += "a/../";
  }
  return pattern + kPlainPattern;
}

// A generated tree in a folder of its own, removed at exit.
class GeneratedTree {
public:
  explicit GeneratedTree(const char* name) : folder_(name) {}
  const fs::path& root() const { return folder_.path(); }

private:
  test_support::TempFolder folder_;
};

// 100,000 files in 1,000 folders, made once per process and removed at exit.
class WideTree : public GeneratedTree {
public:
  WideTree() : GeneratedTree("trelm-glob-bench") {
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
};

// a/a/a/... 40 deep, with files at every level.
class DeepTree : public GeneratedTree {
public:
  DeepTree() : GeneratedTree("trelm-glob-deep") {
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
};

// 10,000 files of 200-byte names (none ends in "#" or in a character of the distinct set) and
// a folder "Projects".
class NamesTree : public GeneratedTree {
public:
  NamesTree() : GeneratedTree("trelm-glob-names") {
    fs::create_directory(root() / "Projects");
    char prefix[16];
    for (int file = 0; file < kNamedFiles; ++file) {
      std::snprintf(prefix, sizeof prefix, "n%05d-", file);
      std::string name = prefix;
      name.append(kNameBytes - name.size(), 'x');
      std::ofstream(root() / name) << 'x';
    }
  }
};

// 1,000 subfolders of 200-byte names; only the last ends in "z".
class FoldersTree : public GeneratedTree {
public:
  FoldersTree() : GeneratedTree("trelm-glob-folders") {
    char prefix[16];
    for (int folder = 0; folder < kSubfolders; ++folder) {
      std::snprintf(prefix, sizeof prefix, "d%04d-", folder);
      std::string name = prefix;
      name.append(kNameBytes - name.size() - 1, 'x');
      name += folder == kSubfolders - 1 ? 'z' : 'x';
      fs::create_directory(root() / name);
    }
  }
};

// kRevisitFolders folders "c0000/in" and so on, and `links` links back to the root beside them.
class RevisitTree : public GeneratedTree {
public:
  explicit RevisitTree(int links) : GeneratedTree("trelm-glob-revisits") {
    char name[16];
    for (int folder = 0; folder < kRevisitFolders; ++folder) {
      std::snprintf(name, sizeof name, "c%04d", folder);
      fs::create_directories(root() / name / "in");
    }
    for (int link = 0; link < links; ++link) {
      std::snprintf(name, sizeof name, "l%04d", link);
      fs::create_directory_symlink(".", root() / name);
    }
  }
};

// kGridSide x kGridSide folders "dNNN/sNNN".
class GridTree : public GeneratedTree {
public:
  GridTree() : GeneratedTree("trelm-glob-grid") {
    char name[32];
    for (int top = 0; top < kGridSide; ++top) {
      for (int sub = 0; sub < kGridSide; ++sub) {
        std::snprintf(name, sizeof name, "d%03d/s%03d", top, sub);
        fs::create_directories(root() / name);
      }
    }
  }
};

// A chain of folders "c" `depth` deep; with `links`, a file "f" at its bottom with that many links
// to it beside it, and a link "u" -> ".." at each level.
class ChainTree : public GeneratedTree {
public:
  ChainTree(int depth, int links) : GeneratedTree("trelm-glob-chain") {
    fs::path folder = root();
    for (int level = 0; level < depth; ++level) {
      folder /= "c";
      fs::create_directory(folder);
      if (links > 0) {
        fs::create_directory_symlink("..", folder / "u");
      }
    }
    if (links > 0) {
      std::ofstream(folder / "f") << 'x';
    }
    char name[16];
    for (int link = 0; link < links; ++link) {
      std::snprintf(name, sizeof name, "l%04d", link);
      fs::create_symlink("f", folder / name);
    }
  }
};

// kLongPathFiles files in a folder kLongPathLevels levels of kLongPathName-byte names down.
class LongPathsTree : public GeneratedTree {
public:
  LongPathsTree() : GeneratedTree("trelm-glob-long-paths") {
    fs::path folder = root();
    for (int level = 0; level < kLongPathLevels; ++level) {
      folder /= std::string(kLongPathName, static_cast<char>('a' + level));
    }
    fs::create_directories(folder);
    char name[16];
    for (int file = 0; file < kLongPathFiles; ++file) {
      std::snprintf(name, sizeof name, "f%06d", file);
      std::ofstream(folder / name) << 'x';
    }
  }
};

// A chain of test_support/linked_chain.hpp, or the same chain without links.
class LinkedChainTree : public GeneratedTree {
public:
  explicit LinkedChainTree(bool links) : GeneratedTree("trelm-glob-linked-chain") {
    test_support::make_linked_chain(
        root(), links ? kLinkedChain : test_support::LinkedChainShape{kLinkedChain.depth});
  }
};

// A chain kLongNameLevels deep of kLongName-byte names of "a", and kLongNameFiles files of such
// names at its bottom: far past the longest path the system takes, so it is made through
// descriptors (TempFolder removes what remove_all cannot).
class LongNamesTree : public GeneratedTree {
public:
  LongNamesTree() : GeneratedTree("trelm-glob-long-names") {
    const std::string folder(kLongName, 'a');
    base::UniqueFd at(::open(root().c_str(), O_RDONLY | O_DIRECTORY));
    for (int level = 0; level < kLongNameLevels && at.valid(); ++level) {
      ::mkdirat(at.get(), folder.c_str(), 0755);
      at = base::UniqueFd(::openat(at.get(), folder.c_str(), O_RDONLY | O_DIRECTORY));
    }
    char number[16];
    for (int file = 0; file < kLongNameFiles && at.valid(); ++file) {
      std::snprintf(number, sizeof number, "%06d", file);
      const std::string name = folder.substr(0, kLongName - 6) + number;
      const base::UniqueFd made(::openat(at.get(), name.c_str(), O_WRONLY | O_CREAT, 0644));
    }
  }
};

// "emptied": a folder that held kEmptiedNames names once (ext4 keeps its size, tens of MB, and the
// system reads all of it at each listing), and "fresh": one that never did; each holds only a link
// "x" to itself.
class EmptiedTree : public GeneratedTree {
public:
  EmptiedTree() : GeneratedTree("trelm-glob-bench-emptied") {
    for (const char* name : {"emptied", "fresh"}) {
      fs::create_directory(root() / name);
      fs::create_directory_symlink(".", root() / name / "x");
    }
    const base::UniqueFd folder(
        ::open((root() / "emptied").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto name = [](int i) {
      std::string text = std::to_string(i);
      return text + std::string(kEmptiedNameBytes - text.size(), 'f');
    };
    for (int i = 0; i < kEmptiedNames; ++i) {
      const base::UniqueFd made(
          ::openat(folder.get(), name(i).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
    for (int i = 0; i < kEmptiedNames; ++i) {
      ::unlinkat(folder.get(), name(i).c_str(), 0);
    }
  }
};

const EmptiedTree& emptied_tree() {
  static const EmptiedTree instance;
  return instance;
}

// "b/" and "?/" kEmptiedSteps times: through the link, the folder is listed again at each step.
std::string emptied_pattern(const char* folder) {
  std::string pattern = folder;
  for (int step = 0; step < kEmptiedSteps; ++step) {
    pattern += "/?";
  }
  return pattern;
}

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

const FoldersTree& folders_tree() {
  static const FoldersTree instance;
  return instance;
}

const RevisitTree& climb_back_tree() {
  static const RevisitTree instance(0);
  return instance;
}

const RevisitTree& links_back_tree() {
  static const RevisitTree instance(kLinksBack);
  return instance;
}

const GridTree& grid_tree() {
  static const GridTree instance;
  return instance;
}

const ChainTree& climb_chain_tree() {
  static const ChainTree instance(kClimbDepth, 0);
  return instance;
}

const ChainTree& links_chain_tree() {
  static const ChainTree instance(kLinkDepth, kLinksAtTheBottom);
  return instance;
}

const ChainTree& plain_chain_tree() {
  static const ChainTree instance(kLinkDepth, 0);
  return instance;
}

const LinkedChainTree& linked_chain_tree(bool links) {
  static const LinkedChainTree with_links(true);
  static const LinkedChainTree without_links(false);
  return links ? with_links : without_links;
}

const LongPathsTree& long_paths_tree() {
  static const LongPathsTree instance;
  return instance;
}

const LongNamesTree& long_names_tree() {
  static const LongNamesTree instance;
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

void BM_GlobDeepTreeGuards(benchmark::State& state) {
  run_benchmark(state, deep_tree().root(), deep_guards_pattern());
}
BENCHMARK(BM_GlobDeepTreeGuards)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
  run_benchmark(state, names_tree().root(), distinct_guards(U's') + kAnyName);
}
BENCHMARK(BM_GlobNamesDistinctGuards)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlobFoldersPlain(benchmark::State& state) {
  run_benchmark(state, folders_tree().root(), kAnyName);
}
BENCHMARK(BM_GlobFoldersPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlobFoldersDistinctGuards(benchmark::State& state) {
  run_benchmark(state, folders_tree().root(), distinct_guards(U'z') + kLastFolderPattern);
}
BENCHMARK(BM_GlobFoldersDistinctGuards)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlobFoldersCraftedComponent(benchmark::State& state) {
  run_benchmark(state, folders_tree().root(), crafted_component_pattern());
}
BENCHMARK(BM_GlobFoldersCraftedComponent)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlobFoldersCraftedGuards(benchmark::State& state) {
  run_benchmark(state, folders_tree().root(), crafted_guards_pattern());
}
BENCHMARK(BM_GlobFoldersCraftedGuards)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// One pattern measured against the plain one on the same tree.
struct Measured {
  std::string name;
  std::string pattern;
  double limit;
};

// Whether every pattern costs at most its limit times the plain one on `root`.
bool family_within_ratios(const fs::path& root, const std::string& tree, const char* plain_pattern,
                          const std::vector<Measured>& patterns) {
  const auto plain = median_call_us(root, plain_pattern);
  if (!plain) {
    std::printf("fs.glob failed\n");
    return false;
  }
  bool all_ok = true;
  for (const auto& measured : patterns) {
    all_ok = within_ratio(root, tree.c_str(), plain_pattern, *plain, measured.name,
                          measured.pattern, measured.limit) &&
             all_ok;
  }
  return all_ok;
}

// Patterns walked on one tree, each measured against a plain pattern on the same tree.
struct RatioFamily {
  std::string name;
  fs::path root;
  std::string plain;
  std::vector<Measured> patterns;
};

// A revisits tree and the patterns measured on it against the plain walk.
struct RevisitFamily {
  std::string name;
  const RevisitTree& (*tree)();
  std::vector<Measured> patterns;
};

std::vector<RevisitFamily> revisit_families() {
  const std::string folders = std::to_string(kRevisitFolders) + " folders \"cNNNN/in\"";
  return {
      {folders,
       climb_back_tree,
       {
           {quoted(kClimbBackPattern), kClimbBackPattern, kMaxRevisitRatio},
           {quoted(kClimbBackShortPattern), kClimbBackShortPattern, kMaxRevisitRatio},
           {"\"**/../\" x " + std::to_string(kForks) + " + \"zz\"", forks_pattern("zz"),
            kMaxRevisitRatio},
       }},
      {folders + " and " + std::to_string(kLinksBack) + " links back",
       links_back_tree,
       {{quoted(kLinksBackPattern), kLinksBackPattern, kMaxRevisitRatio}}},
  };
}

// Each revisits tree's plain walk and measured patterns, as benchmarks of their own.
void register_revisit_benchmarks() {
  static const std::vector<RevisitFamily> families = revisit_families();
  for (const auto& family : families) {
    const auto add = [&family](const std::string& name, const std::string& pattern) {
      benchmark::RegisterBenchmark(("BM_GlobRevisits/" + family.name + "/" + name).c_str(),
                                   [&family, pattern](benchmark::State& state) {
                                     run_benchmark(state, family.tree().root(), pattern);
                                   })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    };
    add(quoted(kWalkPattern), kWalkPattern);
    for (const auto& measured : family.patterns) {
      add(measured.name, measured.pattern);
    }
  }
}

std::vector<RatioFamily> ratio_families() {
  std::vector<RatioFamily> families = {
      {std::to_string(kDeepLevels) + "-deep tree",
       deep_tree().root(),
       kPlainPattern,
       {
           {quoted(kRecursivePattern), kRecursivePattern, kMaxRecursiveRatio},
           {"\"a/../\" x " + std::to_string(kClimbs) + " + \"" + kPlainPattern + "\"",
            climbs_pattern(), kMaxClimbsRatio},
           {"\"**/../\" x 16 + \"" + std::string(kPlainPattern) + "\"", forks_pattern(),
            kMaxForksRatio},
           {"\"**/\" + \"*[a-X]/../\" x " + guards_count() + " + \"*.txt\"", deep_guards_pattern(),
            kMaxGuardsRatio},
       }},
      {"10,000 names of 200 bytes",
       names_tree().root(),
       kAnyName,
       {
           {"\"*[\" + 65,530 x \"#\" + \"]\"", repeated_set_pattern(), kMaxNamesRatio},
           {"\"*[\" + 21,000 distinct characters + \"]\"", distinct_set_pattern(), kMaxNamesRatio},
           {"\"*[s-X]/../\" x " + guards_count() + " + \"*\"", distinct_guards(U's') + kAnyName,
            kMaxNamesRatio},
       }},
      {"1,000 folders of 200-byte names",
       folders_tree().root(),
       kAnyName,
       {
           {"\"*[z-X]/../\" x " + guards_count() + " + \"*z\"",
            distinct_guards(U'z') + kLastFolderPattern, kMaxFoldersRatio},
           {crafted_start_label() + " + \"[z#]*z\"", crafted_component_pattern(), kMaxFoldersRatio},
           {"(" + crafted_start_label() + " + \"[z-X]/../\") x " + guards_count() + " + \"*z\"",
            crafted_guards_pattern(), kMaxFoldersRatio},
       }},
  };
  for (const auto& family : revisit_families()) {
    families.push_back({family.name, family.tree().root(), kWalkPattern, family.patterns});
  }
  return families;
}

// Whether every pattern of every family costs at most its limit times the family's plain one.
bool ratio_families_within_limits() {
  bool all_ok = true;
  for (const auto& family : ratio_families()) {
    all_ok =
        family_within_ratios(family.root, family.name, family.plain.c_str(), family.patterns) &&
        all_ok;
  }
  return all_ok;
}

// Runs one call on `root` and prints the most memory it took above what the process held before
// it, in MB: this process does nothing else, so nothing an earlier call freed hides it.
int print_peak_of_one_call(const fs::path& root, const std::string& pattern) {
  bench_support::restart_peak();
  bench_support::ToolCaller caller;
  const long before = bench_support::status_kb("VmRSS");
  if (!glob(caller, root, pattern)) {
    return 1;
  }
  std::printf("%.1f\n", static_cast<double>(bench_support::status_kb("VmHWM") - before) / 1024.0);
  return 0;
}

// The most memory one call takes above what the process held before it, in MB, measured in a
// process of its own (this program, run with --peak); none when the call failed.
std::optional<double> peak_call_mb(const fs::path& root, const std::string& pattern) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::execl("/proc/self/exe", "runner_glob_bench", "--peak", root.c_str(), pattern.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  const auto out = bench_support::child_output(child, pipe_fds[0]);
  if (!out) {
    return std::nullopt;
  }
  return std::stod(*out);
}

// A shape that cost minutes or gigabytes: patterns on `root`, against "**/x" on `plain`.
struct BudgetFamily {
  std::string name;
  fs::path root;
  fs::path plain;
  std::vector<Measured> patterns;
};

std::vector<BudgetFamily> budget_families() {
  std::string climbs = "**/";
  for (int i = 0; i < kClimbsUp; ++i) {
    climbs += "../";
  }
  std::string unfolded_recursive;
  for (int i = 0; i < kUnfoldedRecursive; ++i) {
    unfolded_recursive += "**//";
  }
  std::string unfolded_dots;
  for (int i = 0; i < kUnfoldedDots; ++i) {
    unfolded_dots += "**/./";
  }
  const auto count = [](int n) { return std::to_string(n); };
  return {
      {count(kGridSide) + " x " + count(kGridSide) + " folders",
       grid_tree().root(),
       grid_tree().root(),
       {{"\"**//\" x " + count(kUnfoldedRecursive) + " + \"x\"", unfolded_recursive + "x",
         kMaxBudgetRatio},
        {"\"**/./\" x " + count(kUnfoldedDots) + " + \"x\"", unfolded_dots + "x",
         kMaxBudgetRatio}}},
      {"chain " + count(kClimbDepth) + " deep",
       climb_chain_tree().root(),
       climb_chain_tree().root(),
       {{"\"**/\" + \"../\" x " + count(kClimbsUp) + " + \"x\"", climbs + "x", kMaxBudgetRatio}}},
      {"chain " + count(kLinkDepth) + " deep, " + count(kLinksAtTheBottom) +
           " links at its bottom and \"u\" -> \"..\" at each level (plain: no links)",
       links_chain_tree().root(),
       plain_chain_tree().root(),
       {{quoted(kPlainWalk), kPlainWalk, kMaxBudgetRatio}}},
      {"chain " + count(kLinkedChain.depth) + " deep, " + count(kLinkedChain.links) +
           " links at its bottom through \"a/../\" x " + count(kLinkedChain.climbs) + ", " +
           count(kLinkedChain.top_links) + " out of the root and back at its top (plain: no links)",
       linked_chain_tree(true).root(),
       linked_chain_tree(false).root(),
       {{"\"*\"", "*", kMaxBudgetRatio}, {quoted(kPlainWalk), kPlainWalk, kMaxBudgetRatio}}},
      {count(kLongPathFiles) + " files " + count(kLongPathLevels) + " levels of " +
           std::to_string(kLongPathName) + "-byte names deep",
       long_paths_tree().root(),
       long_paths_tree().root(),
       {{"\"**\"", "**", kMaxBudgetRatio}}},
  };
}

// Each budget pattern within its time ratio of the plain walk and within kMaxPeakAboveMb of its
// peak memory.
bool budget_families_within_bounds() {
  bool all_ok = true;
  for (const auto& family : budget_families()) {
    const auto plain_us = median_call_us(family.plain, kPlainWalk);
    const auto plain_mb = peak_call_mb(family.plain, kPlainWalk);
    if (!plain_us || !plain_mb) {
      std::printf("fs.glob failed for %s\n", family.name.c_str());
      all_ok = false;
      continue;
    }
    for (const auto& measured : family.patterns) {
      const bool fast = within_ratio(family.root, family.name.c_str(), kPlainWalk, *plain_us,
                                     measured.name, measured.pattern, measured.limit);
      const auto peak = peak_call_mb(family.root, measured.pattern);
      const bool small = peak && *peak - *plain_mb < kMaxPeakAboveMb;
      std::printf("%s: \"%s\" peak %.1f MB, %s peak %.1f MB (limit %.0f MB above) %s\n",
                  family.name.c_str(), kPlainWalk, *plain_mb, measured.name.c_str(),
                  peak.value_or(-1), kMaxPeakAboveMb, small ? "ok" : "TOO LARGE");
      all_ok = fast && small && all_ok;
    }
  }
  return all_ok;
}

// "**/", then kLongNameComponents components "*" + kLongNameStars x "a*": each matches the
// chain's names, so that at its bottom every file is tested against all of them at once, each
// test a pass of four words of state over 255 characters.
std::string long_names_pattern() {
  std::string component = "*";
  for (int i = 0; i < kLongNameStars; ++i) {
    component += "a*";
  }
  std::string pattern = "**";
  for (int i = 0; i < kLongNameComponents; ++i) {
    pattern += "/" + component;
  }
  return pattern;
}

std::string long_names_family() {
  return "chain " + std::to_string(kLongNameLevels) + " deep of " + std::to_string(kLongName) +
         "-byte names, " + std::to_string(kLongNameFiles) + " such files at its bottom";
}

std::string long_names_label() {
  return "\"**/\" + " + std::to_string(kLongNameComponents) + " x (\"*\" + " +
         std::to_string(kLongNameStars) + " x \"a*\")";
}

// One call whose processor time per unit of work is measured.
struct UnitCall {
  std::string family;
  std::string label;
  fs::path root;
  std::string pattern;
};

// Every family's plain walk and patterns, the wide tree's walk and the long names' call.
std::vector<UnitCall> unit_calls() {
  std::vector<UnitCall> calls = {
      {"100,000 files in 1,000 folders", quoted(kPlainPattern), wide_tree().root(), kPlainPattern}};
  for (const auto& family : ratio_families()) {
    calls.push_back({family.name, quoted(family.plain), family.root, family.plain});
    for (const auto& measured : family.patterns) {
      calls.push_back({family.name, measured.name, family.root, measured.pattern});
    }
  }
  for (const auto& family : budget_families()) {
    calls.push_back({family.name, quoted(kPlainWalk) + " (plain)", family.plain, kPlainWalk});
    for (const auto& measured : family.patterns) {
      calls.push_back({family.name, measured.name, family.root, measured.pattern});
    }
  }
  const fs::path& long_names = long_names_tree().root();
  calls.push_back({long_names_family(), quoted(kPlainWalk), long_names, kPlainWalk});
  calls.push_back({long_names_family(), long_names_label(), long_names, long_names_pattern()});
  // A listing is priced by what the system reads: a folder emptied of many names costs, at each
  // listing, what reading it costs, as a fresh one with the same few names does.
  const std::string emptied_family = "a folder that held " + std::to_string(kEmptiedNames) +
                                     " names and a link to itself, listed at each of " +
                                     std::to_string(kEmptiedSteps) + " steps";
  const fs::path& emptied = emptied_tree().root();
  for (const char* folder : {"emptied", "fresh"}) {
    calls.push_back(
        {emptied_family,
         std::string(folder) + ": \"" + folder + "/\" + \"?/\" x " + std::to_string(kEmptiedSteps),
         emptied, emptied_pattern(folder)});
  }
  return calls;
}

std::vector<bench_support::GlobUnitCost> unit_costs() {
  std::vector<bench_support::GlobUnitCost> costs;
  for (const auto& call : unit_calls()) {
    costs.push_back(
        bench_support::measure_unit_cost(call.family, call.label, call.root, call.pattern));
  }
  return costs;
}

// Whether the long names' call costs at most kMaxLongNamesRatio times the plain walk of their
// tree, or is stopped by its budget within kMostLongNamesSeconds of processor time.
bool long_names_within_bounds(const std::vector<bench_support::GlobUnitCost>& costs) {
  const auto find = [&](const std::string& label) -> const bench_support::GlobUnitCost* {
    const auto found = std::find_if(costs.begin(), costs.end(), [&](const auto& cost) {
      return cost.family == long_names_family() && cost.pattern == label;
    });
    return found == costs.end() ? nullptr : &*found;
  };
  const auto* plain = find(quoted(kPlainWalk));
  const auto* crafted = find(long_names_label());
  if (plain == nullptr || crafted == nullptr || plain->error) {
    std::printf("fs.glob failed for %s\n", long_names_family().c_str());
    return false;
  }
  const double ratio = crafted->cpu_ns / plain->cpu_ns;
  const double seconds = crafted->cpu_ns / 1e9;
  const bool ok = (!crafted->error && ratio < kMaxLongNamesRatio) ||
                  (crafted->stopped() && seconds < kMostLongNamesSeconds);
  std::printf("%s: \"%s\" %.1f ms, %s %.2f s (%s), ratio %.1f (limit %.0f, or stopped within "
              "%.0f s) %s\n",
              long_names_family().c_str(), kPlainWalk, plain->cpu_ns / 1e6,
              long_names_label().c_str(), seconds,
              crafted->error ? crafted->error->c_str() : "answered", ratio, kMaxLongNamesRatio,
              kMostLongNamesSeconds, ok ? "ok" : "TOO SLOW");
  return ok;
}

int check() {
  bench_support::stay_on_this_core(); // before the kernel's calls are priced on it
  const auto prices = trelm_chat_runner::tools::machine_prices();
  std::printf("calls into the kernel priced here at %.2f times their fitted prices (fs_call %llu "
              "ns)\n",
              static_cast<double>(prices.fs_call) /
                  static_cast<double>(trelm_chat_runner::tools::GlobPrices{}.fs_call),
              static_cast<unsigned long long>(prices.fs_call));
  const bool ratios_ok = ratio_families_within_limits();
  const bool budget_ok = budget_families_within_bounds();
  const auto costs = unit_costs();
  const bool long_names_ok = long_names_within_bounds(costs);
  const bool spread_ok = bench_support::unit_costs_within(costs, kMaxUnitCostSpread);
  return ratios_ok && budget_ok && long_names_ok && spread_ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--peak") {
    return print_peak_of_one_call(argv[2], argv[3]);
  }
  if (argc >= 2 && std::string_view(argv[1]) == "--prices") {
    // Then kind=ns for the prices to keep, as glob_work.hpp's were found: fs_call=600 open=60.
    const auto pinned = bench_support::pinned_prices({argv + 2, argv + argc});
    if (!pinned) {
      std::fprintf(stderr, "usage: %s --prices [kind=ns]...\n", argv[0]);
      return 2;
    }
    bench_support::stay_on_this_core();
    bench_support::print_fitted_prices(unit_costs(), *pinned);
    return 0;
  }
  return bench_support::main_with_check(argc, argv, check, register_revisit_benchmarks);
}
