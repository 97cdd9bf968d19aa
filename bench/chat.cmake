# Folding a streamed token into the open conversation's transcript.
# Checks: a token must cost the same at 1,000 turns as at 1.
trelm_bench(chat_folding_bench SOURCES chat_folding_bench.cpp
  LIBS trelm_ui trelm_framework_testing CHECK chat_folding_bench_ratios)

# The chat page with 5,000 conversations, against the in-process stand-in.
# Checks: a keystroke and clearing the search under 16 ms and 100 kB of edits at 5,000
# conversations; the drawer and typing within 3x of their cost at 50; a title update one row.
trelm_bench(chat_shell_bench SOURCES chat_shell_bench.cpp
  LIBS trelm_ui ui_chat_page_harness trelm_fake_service CHECK chat_shell_bench_checks)
