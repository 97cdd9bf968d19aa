# Runner tool throughput: "fs.glob" over large and deep generated trees.
add_executable(runner_glob_bench runner_glob.cpp)
target_link_libraries(runner_glob_bench PRIVATE trelm_options trelm_test_support trelm_chat_runner
                                                benchmark::benchmark)

if(TRELM_BUILD_TESTS)
  # A pattern full of "**", or 30 kB of "a/../", must cost about what the plain walk of the same
  # tree costs.
  add_test(NAME runner_glob_bench_ratios COMMAND runner_glob_bench --check)
  set_tests_properties(runner_glob_bench_ratios PROPERTIES LABELS "bench" TIMEOUT 120)
endif()
