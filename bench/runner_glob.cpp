// "fs.glob" with "**/*.txt" over a generated tree of 100,000 files in 1,000 folders. The ".txt"
// files are few enough (400) to stay under the tool's match limit, so every run walks the whole
// tree; the counters give matches and walked files per second.

#include "trelm_chat_runner/tools/execute.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <test_support/files.hpp>

namespace {

namespace fs = std::filesystem;
using trelm_chat_runner::tools::ToolOutcome;

constexpr int kTopFolders = 100;
constexpr int kSubFolders = 10;
constexpr int kFilesPerFolder = 100;
constexpr int kTotalFiles = kTopFolders * kSubFolders * kFilesPerFolder;
constexpr int kTextEvery = 250; // every 250th file is a ".txt": 400 matches

// The generated tree, made once per process and removed at exit.
class Tree {
public:
  Tree() {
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

const Tree& tree() {
  static const Tree instance;
  return instance;
}

boost::asio::awaitable<std::optional<ToolOutcome>>
glob_once(trelm_chat_runner::tools::ToolRun run) {
  auto task =
      trelm_chat_runner::tools::execute_tool(std::move(run), "fs.glob", {{"pattern", "**/*.txt"}});
  co_return co_await std::move(task);
}

void BM_GlobWholeTree(benchmark::State& state) {
  const fs::path root = tree().root();
  boost::asio::io_context context;
  boost::asio::thread_pool pool(1);
  std::size_t matches = 0;
  for (auto _ : state) {
    std::optional<ToolOutcome> outcome;
    boost::asio::co_spawn(context,
                          glob_once({{root},
                                     std::chrono::seconds(120),
                                     std::chrono::seconds(5),
                                     false,
                                     pool.get_executor()}),
                          [&outcome](const std::exception_ptr&, std::optional<ToolOutcome> result) {
                            outcome = std::move(result);
                          });
    context.restart();
    context.run();
    if (!outcome || !outcome->ok()) {
      state.SkipWithError("fs.glob failed");
      break;
    }
    matches = outcome->value()["matches"].size();
    benchmark::DoNotOptimize(matches);
  }
  pool.join();
  state.counters["matches"] =
      benchmark::Counter(static_cast<double>(matches) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["files"] =
      benchmark::Counter(static_cast<double>(kTotalFiles) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlobWholeTree)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
