// A flush after one row of a keyed list changes, at 100, 1,000 and 10,000 rows, in two shapes:
// every row reads a signal of its own (one is written), or one signal holds the whole list and
// rows are memoised components (one element is replaced). Reports time per update and the bytes
// of the edit batch.
//
// With --check, measures each case briefly and fails when a longer list costs too much more than
// a short one (own signals: within 2x of 100 rows at 10,000; one signal: under 10x).

#include "bench_clock.hpp"
#include "bench_main.hpp"
#include "bench_stats.hpp"
#include "framework/host/headless/test_app.hpp"
#include "list_fixtures.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

namespace {

using namespace framework;
using namespace list_fixtures;
using framework::headless::TestApp;

struct Case {
  std::unique_ptr<TestApp> app;
  std::vector<Signal<std::string>> own;
  Signal<std::vector<Shared<RowData>>> shared;
  int counter = 0;

  Case(bool one_signal, std::size_t rows) {
    if (one_signal) {
      app = std::make_unique<TestApp>(OneSignal{rows, &shared});
    } else {
      app = std::make_unique<TestApp>(OwnSignals{rows, &own});
    }
  }
  // One update of the middle row: the write, the flush, the batch applied by the host.
  void update() {
    std::string text = "token " + std::to_string(++counter % 10);
    app->act([&] {
      if (shared.alive()) {
        shared.update([&](auto& v) { v[v.size() / 2] = Shared<RowData>(RowData{text}); });
      } else {
        own[own.size() / 2].set(text);
      }
    });
  }
};

void run(benchmark::State& state, bool one_signal) {
  Case c(one_signal, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    c.update();
  state.counters["edit_bytes"] = static_cast<double>(c.app->host().last_batch_bytes());
}

void BM_OwnSignals(benchmark::State& state) {
  run(state, false);
}
void BM_OneSignal(benchmark::State& state) {
  run(state, true);
}
BENCHMARK(BM_OwnSignals)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneSignal)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The median time of one update over a few short rounds.
double median_update_ns(bool one_signal, std::size_t rows) {
  Case c(one_signal, rows);
  for (int i = 0; i < 50; ++i)
    c.update(); // warm up
  std::vector<double> rounds;
  for (int round = 0; round < 9; ++round) {
    constexpr int kUpdates = 200;
    auto start = bench_support::ThreadCpuClock::now();
    for (int i = 0; i < kUpdates; ++i)
      c.update();
    auto spent = bench_support::ThreadCpuClock::now() - start;
    rounds.push_back(std::chrono::duration<double, std::nano>(spent).count() / kUpdates);
  }
  return bench_support::median(std::move(rounds));
}

int check() {
  struct Limit {
    const char* name;
    bool one_signal;
    double max_ratio;
  };
  int failures = 0;
  for (const Limit& limit : {Limit{"own signals", false, 2.0}, Limit{"one signal", true, 10.0}}) {
    double small = median_update_ns(limit.one_signal, 100);
    double large = median_update_ns(limit.one_signal, 10000);
    double ratio = large / small;
    bool ok = ratio < limit.max_ratio;
    std::printf("%s: 100 rows %.0f ns, 10000 rows %.0f ns, ratio %.2f (limit %.1f) %s\n",
                limit.name, small, large, ratio, limit.max_ratio, ok ? "ok" : "TOO SLOW");
    failures += ok ? 0 : 1;
  }
  std::printf("%d passed, %d failed\n", 2 - failures, failures);
  return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  return bench_support::main_with_check(argc, argv, check);
}
