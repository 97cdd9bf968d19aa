# Folding a streamed token into the open conversation's transcript.
add_executable(chat_folding_bench chat_folding_bench.cpp)
target_link_libraries(chat_folding_bench PRIVATE trelm_ui trelm_framework benchmark::benchmark)

if(TRELM_BUILD_TESTS)
  # A token must cost the same at 1,000 turns as at 1: checked by the program itself (--check).
  add_test(NAME chat_folding_bench_ratios COMMAND chat_folding_bench --check)
  set_tests_properties(chat_folding_bench_ratios PROPERTIES LABELS "bench" TIMEOUT 120)
endif()
