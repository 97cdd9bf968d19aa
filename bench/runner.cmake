# Runner tool throughput: "fs.glob" over a large generated tree.
add_executable(runner_glob_bench runner_glob.cpp)
target_link_libraries(runner_glob_bench PRIVATE trelm_options trelm_test_support trelm_chat_runner
                                                benchmark::benchmark)
