# Markdown of answers as sanitised HTML (md4c's parser with our own event filter and writer), and
# the block splitter for streaming answers. Its own small library, so the benchmark and the tests
# link only this.
find_package(md4c CONFIG REQUIRED)

add_library(trelm_ui_markdown STATIC
  src/chat/markdown.cpp
  src/chat/markdown_link.cpp
  src/chat/markdown_html_writer.cpp
  src/chat/markdown_entities.cpp
  src/chat/markdown_entities_table.cpp
  src/chat/markdown_blocks.cpp)
target_include_directories(trelm_ui_markdown PUBLIC include PRIVATE src)
target_link_libraries(trelm_ui_markdown PUBLIC trelm_options PRIVATE trelm_base_text md4c::md4c)
target_link_libraries(trelm_ui PUBLIC trelm_ui_markdown)

if(TRELM_BUILD_TESTS)
  # The library's own HTML renderer is the reference the writer is checked against, and the
  # CommonMark examples come with a Debian package (see scripts/install-deps).
  set(TRELM_COMMONMARK_EXAMPLES /usr/share/gocode/src/github.com/yuin/goldmark/_test/spec.json)
  trelm_test(NAME ui_chat_markdown_tests
    SOURCES
      tests/chat/markdown_test.cpp
      tests/chat/markdown_library_test.cpp
      tests/chat/markdown_blocks_test.cpp
      tests/chat/markdown_html_check.cpp
    DEPS trelm_ui_markdown md4c::md4c md4c::md4c-html nlohmann_json::nlohmann_json)
  # The writer is driven with event orders the parser does not produce today.
  target_include_directories(ui_chat_markdown_tests PRIVATE src)
  target_compile_definitions(ui_chat_markdown_tests PRIVATE
    TRELM_COMMONMARK_EXAMPLES="${TRELM_COMMONMARK_EXAMPLES}")
endif()

# The converter's fuzz target, built by the "fuzz" preset (clang with libFuzzer): the converter's
# library and the page check the tests use, so the build stays small.
if(TRELM_BUILD_FUZZ)
  add_executable(ui_markdown_fuzz tests/chat/markdown_fuzz.cpp tests/chat/markdown_html_check.cpp)
  target_link_libraries(ui_markdown_fuzz PRIVATE trelm_ui_markdown)
  target_link_options(ui_markdown_fuzz PRIVATE -fsanitize=fuzzer)
endif()
