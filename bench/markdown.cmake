# Markdown conversion and block splitting on inputs a model can produce: time must grow linearly
# with the input.
add_executable(markdown_bench markdown_bench.cpp)
target_include_directories(markdown_bench PRIVATE ${PROJECT_SOURCE_DIR}/packages/ui/tests/chat)
target_link_libraries(markdown_bench PRIVATE trelm_options trelm_ui_markdown benchmark::benchmark)

if(TRELM_BUILD_TESTS)
  # Each input at 120 kB within 15x of its time at 12 kB, and a streamed token's work at an 80 kB
  # answer within 2x of a 1 kB one: checked by the program itself (--check).
  add_test(NAME markdown_bench_ratios COMMAND markdown_bench --check)
  set_tests_properties(markdown_bench_ratios PROPERTIES LABELS "bench" TIMEOUT 120)
endif()
