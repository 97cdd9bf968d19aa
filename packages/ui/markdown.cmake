# Markdown of answers as sanitised HTML (md4c's parser with our own event filter and writer), and
# the block splitter for streaming answers. Its own small library, so the benchmark and the tests
# link only this.
find_package(md4c CONFIG REQUIRED)

# The table of HTML's named character references, written at build time from the HTML standard's
# list as Python's standard library carries it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(trelm_entities_table ${CMAKE_CURRENT_BINARY_DIR}/markdown_entities_table.cpp)
add_custom_command(OUTPUT ${trelm_entities_table}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/tools/entities_table.py
          ${trelm_entities_table}
  DEPENDS tools/entities_table.py
  COMMENT "Writing the HTML entity table" VERBATIM)

add_library(trelm_ui_markdown STATIC
  src/chat/markdown.cpp
  src/chat/markdown_link.cpp
  src/chat/markdown_html_writer.cpp
  src/chat/markdown_entities.cpp
  ${trelm_entities_table}
  src/chat/markdown_blocks.cpp)
target_include_directories(trelm_ui_markdown PUBLIC include PRIVATE src)
target_link_libraries(trelm_ui_markdown PUBLIC trelm_options PRIVATE trelm_base_text md4c::md4c)
target_link_libraries(trelm_ui PUBLIC trelm_ui_markdown)

if(TRELM_BUILD_TESTS)
  # The library's own HTML renderer is the reference the writer is checked against, on the
  # CommonMark examples kept beside the tests with their licence (tests/chat/commonmark).
  set(TRELM_COMMONMARK_EXAMPLES ${CMAKE_CURRENT_SOURCE_DIR}/tests/chat/commonmark/examples.json)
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
