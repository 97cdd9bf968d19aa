# Markdown conversion and block splitting on inputs a model can produce: time must grow linearly
# with the input.
# Checks: each input at 120 kB within 15x of its time at 12 kB, and a streamed token's work at an
# 80 kB answer within 2x of a 1 kB one.
trelm_bench(markdown_bench SOURCES markdown_bench.cpp
  INCLUDES ${PROJECT_SOURCE_DIR}/packages/ui/tests/chat LIBS trelm_options trelm_ui_markdown
  CHECK markdown_bench_ratios)
