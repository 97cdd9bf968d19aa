#pragma once
// The entry of the benchmark programs: `PROGRAM --check` runs the program's own checks (what CTest
// runs, ratios measured in one run) and exits with their verdict; anything else is a Google
// Benchmark run, after `setup` (which registers benchmarks that are built at run time).

#include <benchmark/benchmark.h>
#include <cstring>

namespace bench_support {

inline void no_setup() {}

template <class Check, class Setup = void (*)()>
int main_with_check(int argc, char** argv, Check check, Setup setup = no_setup) {
  if (argc > 1 && std::strcmp(argv[1], "--check") == 0) {
    return check();
  }
  setup();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

} // namespace bench_support
