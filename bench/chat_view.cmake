# A streamed token through the conversation view: folding, then one flush of the real transcript,
# approval card and composer on the headless host.
add_executable(chat_view_bench chat_view_bench.cpp)
target_include_directories(chat_view_bench PRIVATE ${PROJECT_SOURCE_DIR}/packages/ui/tests/chat)
target_link_libraries(chat_view_bench PRIVATE trelm_ui trelm_framework_testing benchmark::benchmark)

if(TRELM_BUILD_TESTS)
  # A token costs the same at 1,000 earlier turns as at 1 (within 1.3x), and at an 80 kB answer
  # or sub-agent output within 2x of a 1 kB one; a 20,000-token answer sends under 50 MB: checked
  # by the program itself (--check).
  add_test(NAME chat_view_bench_ratios COMMAND chat_view_bench --check)
  set_tests_properties(chat_view_bench_ratios PROPERTIES LABELS "bench" TIMEOUT 300)
endif()
