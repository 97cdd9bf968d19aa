// The runner's file tools over names a workspace chose to share one std::hash value (a cloned
// repository can carry them: std_hash_collisions.hpp makes them), against as many random names of
// the same shape. The runner's maps of names hash with a key of the process's own (keyed_hash.hpp),
// so the two must cost about the same; with std::hash each lookup went over every name met before
// it, and the calls below took 21 s, 52 s and 15 s (stopped by its processor time) here, against
// half a second to a second over random names.
//
// - listing: "fs.read" of "big/\uFFFD" in a folder of 65,536 files whose 240-byte names are no
//   UTF-8 (a byte 0xFF, then ASCII): the folder is listed to find the one entry that
//   reads as "\uFFFD", and every name goes into a map by the form it reads as (U+FFFD, then the
//   same ASCII), the forms that collide;
// - places: "fs.read" of a path through 4,096 links "0000" to "4095" (each "NNNN/\uFFFD/../../",
//   so that the link is resolved, its folder listed for "\uFFFD", and the rest taken from the
//   root again: 61,440 bytes, then "x.txt"), each link leading through 16 of 65,536 folders of
//   64-byte names in "big" ("big/N/../N'/../.."): every folder becomes a place of the call's
//   resolver, a name in the folder "big";
// - glob: "fs.glob" of "big/*/zzz" over the same 65,536 folders: every folder becomes a place of
//   the walk, a name in the folder "big".
//
// With --check, fails when a call over colliding names costs more than 3 times the same call over
// random ones (the median processor time of the whole process, the tools' pool included, over a
// few calls after one that warms the caches). With --once, prints the processor time and the
// answer of one call of each family over each tree (for code where a call takes minutes, as it did
// with std::hash). Without either, Google Benchmark times each call.

#include "bench_clock.hpp"
#include "bench_main.hpp"
#include "bench_stats.hpp"
#include "runner_tool_call.hpp"
#include "std_hash_collisions.hpp"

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
#include <test_support/files.hpp>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNames = 65536;
constexpr std::size_t kListedNameBytes = 240;
constexpr std::size_t kFolderNameBytes = 64;
constexpr std::size_t kLinks = 4096;
constexpr std::size_t kFoldersPerLink = kNames / kLinks;
constexpr double kMaxRatio = 3.0;
constexpr int kRounds = 5;

// Names of entries in a folder below `root`, made from an open descriptor of the folder.
class Folder {
public:
  explicit Folder(const fs::path& path) {
    fs::create_directories(path);
    fd_ = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() { ::close(fd_); }

  void file(const std::string& name) const {
    const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
    }
  }
  void folder(const std::string& name) const { ::mkdirat(fd_, name.c_str(), 0755); }
  void link(const std::string& name, const std::string& target) const {
    ::symlinkat(target.c_str(), fd_, name.c_str());
  }

private:
  int fd_ = -1;
};

// A tree of 65,536 names, colliding or random, made once a process and removed at exit.
class NamesTree {
public:
  const fs::path& root() const { return folder_.path(); }

private:
  test_support::TempFolder folder_{"trelm-names-bench"};
};

// "big" holds files whose names are no UTF-8.
class ListingTree : public NamesTree {
public:
  explicit ListingTree(bool colliding) {
    const Folder big(root() / "big");
    for (const auto& name :
         std_hash_collisions::not_utf8_names(kNames, kListedNameBytes, colliding)) {
      big.file(name);
    }
  }
};

// "big" holds folders; links "0000" to "4095" beside it lead through 16 of them each; "x.txt".
class FoldersTree : public NamesTree {
public:
  explicit FoldersTree(bool colliding) {
    using namespace std_hash_collisions;
    const auto names = colliding ? colliding_names(kNames, kFolderNameBytes, "", Bytes::FileName)
                                 : random_names(kNames, kFolderNameBytes, "", Bytes::FileName);
    const Folder big(root() / "big");
    for (const auto& name : names) {
      big.folder(name);
    }
    const Folder top(root());
    for (std::size_t link = 0; link < kLinks; ++link) {
      std::string target = "big";
      for (std::size_t at = 0; at < kFoldersPerLink; ++at) {
        target += (at == 0 ? "/" : "/../") + names[link * kFoldersPerLink + at];
      }
      top.link(link_name(link), target);
    }
    std::ofstream(root() / "x.txt") << "text";
  }

  static std::string link_name(std::size_t link) {
    char name[32]; // room for any std::size_t
    std::snprintf(name, sizeof name, "%04zu", link);
    return name;
  }
};

const NamesTree& listing_tree(bool colliding) {
  if (colliding) {
    static const ListingTree instance(true);
    return instance;
  }
  static const ListingTree instance(false);
  return instance;
}

const NamesTree& folders_tree(bool colliding) {
  if (colliding) {
    static const FoldersTree instance(true);
    return instance;
  }
  static const FoldersTree instance(false);
  return instance;
}

// The path through every link: "0000/\uFFFD/../../0001/\uFFFD/../../...x.txt".
std::string through_links() {
  std::string path;
  for (std::size_t link = 0; link < kLinks; ++link) {
    path += FoldersTree::link_name(link) + "/\uFFFD/../../";
  }
  return path + "x.txt";
}

using Outcome = std::optional<trelm_chat_runner::tools::ToolOutcome>;

// A call over a tree of colliding or random names, and the answer it must give.
struct Family {
  const char* name;
  const NamesTree& (*tree)(bool colliding);
  Outcome (*call)(bench_support::ToolCaller& caller, const fs::path& root);
  bool (*answered)(const trelm_chat_runner::tools::ToolOutcome& outcome);
};

Outcome read_listing(bench_support::ToolCaller& caller, const fs::path& root) {
  return caller.call(root, "fs.read", {{"path", "big/\uFFFD"}});
}

Outcome read_through_links(bench_support::ToolCaller& caller, const fs::path& root) {
  static const std::string path = through_links();
  return caller.call(root, "fs.read", {{"path", path}});
}

Outcome glob_folders(bench_support::ToolCaller& caller, const fs::path& root) {
  return caller.call(root, "fs.glob", {{"pattern", "big/*/zzz"}});
}

const Family kFamilies[] = {
    // No such entry, and no bound met.
    {"listing: fs.read \"big/\\uFFFD\" over 65,536 names of 240 bytes that are no UTF-8",
     listing_tree, read_listing,
     [](const trelm_chat_runner::tools::ToolOutcome& outcome) {
       return !outcome.ok() && outcome.error().find("stopped") == std::string::npos;
     }},
    {"places: fs.read through 4,096 links over 65,536 folders of 64-byte names", folders_tree,
     read_through_links,
     [](const trelm_chat_runner::tools::ToolOutcome& outcome) { return outcome.ok(); }},
    {"glob: fs.glob \"big/*/zzz\" over 65,536 folders of 64-byte names", folders_tree, glob_folders,
     [](const trelm_chat_runner::tools::ToolOutcome& outcome) {
       return outcome.ok() && outcome.value()["matches"].empty();
     }},
};

// One call; false when it did not give the answer it must.
bool called(bench_support::ToolCaller& caller, const Family& family, bool colliding) {
  const Outcome outcome = family.call(caller, family.tree(colliding).root());
  return outcome && family.answered(*outcome);
}

void run_benchmark(benchmark::State& state, const Family& family, bool colliding) {
  bench_support::ToolCaller caller;
  for (auto _ : state) {
    if (!called(caller, family, colliding)) {
      state.SkipWithError("the call did not answer as it must");
      break;
    }
  }
}

void register_benchmarks() {
  for (const auto& family : kFamilies) {
    for (const bool colliding : {false, true}) {
      const std::string name = std::string(colliding ? "colliding " : "random ") + family.name;
      benchmark::RegisterBenchmark(name.c_str(),
                                   [&family, colliding](benchmark::State& state) {
                                     run_benchmark(state, family, colliding);
                                   })
          ->Unit(benchmark::kMillisecond)
          ->MeasureProcessCPUTime()
          ->UseRealTime();
    }
  }
}

// The median processor time of one call in ms over kRounds calls, after one that warms the
// caches (and makes the tree); none when a call did not answer as it must.
std::optional<double> median_call_ms(const Family& family, bool colliding) {
  bench_support::ToolCaller caller;
  if (!called(caller, family, colliding)) {
    return std::nullopt;
  }
  std::vector<double> rounds;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = bench_support::ProcessCpuClock::now();
    if (!called(caller, family, colliding)) {
      return std::nullopt;
    }
    const auto spent = bench_support::ProcessCpuClock::now() - start;
    rounds.push_back(std::chrono::duration<double, std::milli>(spent).count());
  }
  return bench_support::median(std::move(rounds));
}

int check() {
  bool all_ok = true;
  for (const auto& family : kFamilies) {
    const auto random = median_call_ms(family, false);
    const auto colliding = median_call_ms(family, true);
    if (!random || !colliding) {
      std::printf("%s: a call did not answer as it must\n", family.name);
      all_ok = false;
      continue;
    }
    const double ratio = *colliding / *random;
    const bool ok = ratio <= kMaxRatio;
    std::printf("%s: random %.1f ms, same std::hash %.1f ms, ratio %.2f (limit %.0f) %s\n",
                family.name, *random, *colliding, ratio, kMaxRatio, ok ? "ok" : "TOO SLOW");
    all_ok = ok && all_ok;
  }
  return all_ok ? 0 : 1;
}

// One call of each family over each tree (the tree made first), its processor time and its
// answer: for code where a call takes minutes.
int once() {
  for (const auto& family : kFamilies) {
    for (const bool colliding : {false, true}) {
      const fs::path& root = family.tree(colliding).root();
      bench_support::ToolCaller caller;
      const auto start = bench_support::ProcessCpuClock::now();
      const Outcome outcome = family.call(caller, root);
      const auto spent = bench_support::ProcessCpuClock::now() - start;
      const std::string answer = !outcome                    ? "no answer"
                                 : family.answered(*outcome) ? "answered as it must"
                                 : outcome->ok()             ? "another answer"
                                                             : "error: " + outcome->error();
      std::printf("%s, %s: %.1f ms, %s\n", family.name, colliding ? "same std::hash" : "random",
                  std::chrono::duration<double, std::milli>(spent).count(), answer.c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--once") {
    return once();
  }
  return bench_support::main_with_check(argc, argv, check, register_benchmarks);
}
