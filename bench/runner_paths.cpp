// Path resolution of the runner's file tools on texts built to cost, in a workspace of 2,000
// entries (one of them named with bytes that are no UTF-8): "fs.read" of a 64 kB path of plain
// "a/../" parts, against 64 kB paths of "\uFFFD/.." parts, which name no entry and would each
// list the folder, written end to end (they name ever deeper folders "..\uFFFD") and joined by
// "/" (they come back to the workspace, to read "caf\uFFFD.txt").
//
// With --check, fails when a path of "\uFFFD/.." parts costs more than 10 times the plain one.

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

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 2000;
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

int check() {
  const auto plain = median_read_us(plain_path());
  if (!plain) {
    std::printf("fs.read did not complete\n");
    return 1;
  }
  const bool end_to_end_ok =
      within_ratio(*plain, "64 kB of \"\\uFFFD/..\" end to end", end_to_end_path());
  const bool joined_ok = within_ratio(*plain, "64 kB of \"\\uFFFD/../\"", joined_path());
  return end_to_end_ok && joined_ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  return bench_support::main_with_check(argc, argv, check);
}
