# Render and diff cost of a flush after one row of a keyed list changes.
add_executable(framework_bench framework_list_bench.cpp)
target_include_directories(framework_bench PRIVATE ${PROJECT_SOURCE_DIR}/packages/framework/tests)
target_link_libraries(framework_bench PRIVATE trelm_framework benchmark::benchmark)

if(TRELM_BUILD_TESTS)
  # Per-update time must not grow with the list: checked by the program itself (--check).
  add_test(NAME framework_bench_ratios COMMAND framework_bench --check)
  set_tests_properties(framework_bench_ratios PROPERTIES LABELS "bench" TIMEOUT 60)
endif()
