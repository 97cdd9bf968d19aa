# Runner tool throughput: "fs.glob" over large and deep generated trees.
# Checks: a pattern full of "**", or 30 kB of "a/../", must cost about what the plain walk of the
# same tree costs.
trelm_bench(runner_glob_bench SOURCES runner_glob.cpp
  LIBS trelm_options trelm_test_support trelm_chat_runner CHECK runner_glob_bench_ratios)
