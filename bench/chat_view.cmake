# A streamed token through the conversation view: the store folding the event, then one flush of
# the real transcript, approval card and composer on the headless host.
# Checks: a token costs the same at 1,000 earlier turns as at 1 (within 1.3x), and at an 80 kB
# answer or sub-agent output within 2x of a 1 kB one; a 20,000-token answer sends under 50 MB.
trelm_bench(chat_view_bench SOURCES chat_view_bench.cpp
  INCLUDES ${PROJECT_SOURCE_DIR}/packages/ui/tests/chat LIBS trelm_ui trelm_framework_testing
  CHECK chat_view_bench_ratios TIMEOUT 300)
