# Folding a streamed token into the open conversation's transcript.
add_executable(chat_folding_bench chat_folding_bench.cpp)
target_link_libraries(chat_folding_bench PRIVATE trelm_ui trelm_framework_testing benchmark::benchmark)

if(TRELM_BUILD_TESTS)
  # A token must cost the same at 1,000 turns as at 1: checked by the program itself (--check).
  add_test(NAME chat_folding_bench_ratios COMMAND chat_folding_bench --check)
  set_tests_properties(chat_folding_bench_ratios PROPERTIES LABELS "bench" TIMEOUT 120)
endif()

# The chat page with 5,000 conversations, against the in-process stand-in.
add_executable(chat_shell_bench chat_shell_bench.cpp)
target_link_libraries(chat_shell_bench PRIVATE trelm_ui ui_chat_page_harness trelm_fake_service
                                               benchmark::benchmark)

if(TRELM_BUILD_TESTS)
  # A keystroke and clearing the search under 16 ms and 100 kB of edits at 5,000 conversations;
  # the drawer and typing within 3x of their cost at 50; a title update one row: checked by the
  # program itself (--check).
  add_test(NAME chat_shell_bench_checks COMMAND chat_shell_bench --check)
  set_tests_properties(chat_shell_bench_checks PROPERTIES LABELS "bench" TIMEOUT 120)
endif()
