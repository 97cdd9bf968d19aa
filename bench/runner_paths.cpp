// Path resolution of the runner's file tools on texts and trees built to cost.
//
// Texts: in a workspace of 2,000 entries (one of them named with bytes that are no UTF-8),
// "fs.read" of a 64 kB path of plain "a/../" parts, against 64 kB paths of "\uFFFD/.." parts,
// which name no entry and would each list the folder, written end to end (they name ever deeper
// folders "..\uFFFD") and joined by "/" (they come back to the workspace, to read "caf\uFFFD.txt").
//
// A tree a cloned repository can carry (test_support/linked_chain.hpp): a chain of 2,001
// folders, 45 links at its bottom leading one to the next through "a/../" x 810, and five links at
// the top that climb out of the workspace and back in to the first of them. "fs.read" of a top
// link and of a file below it, and "fs.write" of that file, against "fs.read" and "fs.write" of
// the plain path to the chain's file (through the C library: 9 s, 14 s and 14 s, against 0.1 s).
//
// With --check, fails when a path of "\uFFFD/.." parts costs more than 10 times the plain one, or
// a call through the chain's links more than 10 times the plain path's (processor time of the
// whole process, the tools' pool included).

#include "bench_clock.hpp"
#include "bench_main.hpp"
#include "runner_tool_call.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <test_support/files.hpp>
#include <test_support/linked_chain.hpp>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 2000;
constexpr test_support::LinkedChainShape kLinkedChain{2001, 45, 810, 5};
constexpr std::size_t kPathBytes = 65536;
constexpr double kMaxRatio = 10.0;

// `part` over and over, then `tail`: exactly kPathBytes, the longest path the tools take.
std::string path_of(std::string_view part, std::string_view tail) {
  std::string path;
  while (path.size() + part.size() + tail.size() <= kPathBytes) {
    path += part;
  }
  path.append(kPathBytes - tail.size() - path.size(), '/'); // empty components
  return path + std::string(tail);
}

std::string plain_path() {
  return path_of("a/../", "plain.txt");
}
std::string end_to_end_path() {
  return path_of("\uFFFD/..", "/caf\uFFFD.txt");
}
std::string joined_path() {
  return path_of("\uFFFD/../", "caf\uFFFD.txt");
}

class Workspace {
public:
  Workspace() {
    for (int i = 0; i < kEntries - 2; ++i) {
      std::ofstream(root() / ("f" + std::to_string(i) + ".txt")) << 'x';
    }
    std::ofstream(root() / "plain.txt") << "text";
    std::ofstream(root() / "caf\xE9.txt") << "text";
  }
  const fs::path& root() const { return folder_.path(); }

private:
  test_support::TempFolder folder_{"trelm-paths-bench"};
};

const Workspace& workspace() {
  static const Workspace instance;
  return instance;
}

// The linked chain in a folder of its own, made once per process and removed at exit.
class LinkedChainWorkspace {
public:
  LinkedChainWorkspace() {
    fs::create_directory(root());
    test_support::make_linked_chain(root(), kLinkedChain);
  }
  fs::path root() const { return folder_.path() / "w"; }

private:
  test_support::TempFolder folder_{"trelm-paths-chain"};
};

const LinkedChainWorkspace& linked_chain() {
  static const LinkedChainWorkspace instance;
  return instance;
}

// The chain's file by its plain path.
std::string plain_chain_file() {
  return test_support::linked_chain_bottom(kLinkedChain.depth) + "/a/x";
}

// One tool call on the linked chain, and the plain call it is measured against.
struct ChainCall {
  const char* name;
  const char* tool;
  nlohmann::json args;
  nlohmann::json plain_args;
};

std::vector<ChainCall> chain_calls() {
  const std::string plain = plain_chain_file();
  return {
      {"fs.read of a top link", "fs.read", {{"path", "t0"}}, {{"path", plain}}},
      {"fs.read of a file below it", "fs.read", {{"path", "t0/x"}}, {{"path", plain}}},
      {"fs.write of that file",
       "fs.write",
       {{"path", "t0/x"}, {"content", "x"}},
       {{"path", plain}, {"content", "x"}}},
  };
}

// One "fs.read" run to its end: whether it was answered (a content or an error text).
bool read(bench_support::ToolCaller& caller, const std::string& path) {
  return caller.call(workspace().root(), "fs.read", {{"path", path}}).has_value();
}

void run_benchmark(benchmark::State& state, const std::string& path) {
  bench_support::ToolCaller caller;
  for (auto _ : state) {
    if (!read(caller, path)) {
      state.SkipWithError("fs.read did not complete");
      break;
    }
  }
}

void BM_ReadPlainPath(benchmark::State& state) {
  run_benchmark(state, plain_path());
}
BENCHMARK(BM_ReadPlainPath)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReadEndToEndReplacementPath(benchmark::State& state) {
  run_benchmark(state, end_to_end_path());
}
BENCHMARK(BM_ReadEndToEndReplacementPath)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReadJoinedReplacementPath(benchmark::State& state) {
  run_benchmark(state, joined_path());
}
BENCHMARK(BM_ReadJoinedReplacementPath)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReadChainPlainPath(benchmark::State& state) {
  bench_support::ToolCaller caller;
  for (auto _ : state) {
    caller.call(linked_chain().root(), "fs.read", {{"path", plain_chain_file()}});
  }
}
BENCHMARK(BM_ReadChainPlainPath)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadChainTopLink(benchmark::State& state) {
  bench_support::ToolCaller caller;
  for (auto _ : state) {
    caller.call(linked_chain().root(), "fs.read", {{"path", "t0/x"}});
  }
}
BENCHMARK(BM_ReadChainTopLink)->Unit(benchmark::kMillisecond)->UseRealTime();

std::optional<double> median_read_us(const std::string& path) {
  bench_support::ToolCaller caller;
  return bench_support::median_call_us([&] { return read(caller, path); });
}

// Whether `path` costs at most kMaxRatio times the plain path; prints the figures.
bool within_ratio(double plain_us, const char* name, const std::string& path) {
  const auto spent = median_read_us(path);
  if (!spent) {
    std::printf("fs.read did not complete for %s\n", name);
    return false;
  }
  const double ratio = *spent / plain_us;
  const bool ok = ratio < kMaxRatio;
  std::printf("%d entries: plain 64 kB path %.0f us, %s %.0f us, ratio %.2f (limit %.0f) %s\n",
              kEntries, plain_us, name, *spent, ratio, kMaxRatio, ok ? "ok" : "TOO SLOW");
  return ok;
}

// The processor time of one call on the linked chain, in microseconds; none when it did not
// complete.
std::optional<double> median_chain_cpu_us(const char* tool, const nlohmann::json& args) {
  bench_support::ToolCaller caller;
  return bench_support::median_call_us<bench_support::ProcessCpuClock>(
      [&] { return caller.call(linked_chain().root(), tool, args).has_value(); });
}

// Whether each call through the chain's links costs at most kMaxRatio times its plain call.
bool linked_chain_within_ratios() {
  bool all_ok = true;
  for (const auto& call : chain_calls()) {
    const auto plain = median_chain_cpu_us(call.tool, call.plain_args);
    const auto spent = median_chain_cpu_us(call.tool, call.args);
    if (!plain || !spent) {
      std::printf("%s did not complete\n", call.name);
      all_ok = false;
      continue;
    }
    const double ratio = *spent / *plain;
    const bool ok = ratio < kMaxRatio;
    std::printf("chain of %d folders, %d links through \"a/../\" x %d: plain path %.0f us, %s "
                "%.0f us, ratio %.2f (limit %.0f) %s\n",
                kLinkedChain.depth, kLinkedChain.links, kLinkedChain.climbs, *plain, call.name,
                *spent, ratio, kMaxRatio, ok ? "ok" : "TOO SLOW");
    all_ok = ok && all_ok;
  }
  return all_ok;
}

int check() {
  const auto plain = median_read_us(plain_path());
  if (!plain) {
    std::printf("fs.read did not complete\n");
    return 1;
  }
  const bool end_to_end_ok =
      within_ratio(*plain, "64 kB of \"\\uFFFD/..\" end to end", end_to_end_path());
  const bool joined_ok = within_ratio(*plain, "64 kB of \"\\uFFFD/../\"", joined_path());
  const bool chain_ok = linked_chain_within_ratios();
  return end_to_end_ok && joined_ok && chain_ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  return bench_support::main_with_check(argc, argv, check);
}
