# Decoding the service's answers into records, and skipping the values a record does not declare.
add_executable(decode_bench decode_bench.cpp)
target_link_libraries(decode_bench PRIVATE trelm_options trelm_api benchmark::benchmark)

if(TRELM_BUILD_TESTS)
  # Typed decoding against a document parse of the same text, and skipping against an event walk
  # of it: checked by the program itself (--check).
  add_test(NAME decode_bench_ratios COMMAND decode_bench --check)
  set_tests_properties(decode_bench_ratios PROPERTIES LABELS "bench" TIMEOUT 120)
endif()
