# The chat area: the chat page.
target_link_libraries(trelm_ui PUBLIC trelm_framework trelm_api)
target_sources(trelm_ui PRIVATE
  src/chat/shell.cpp)

if(TRELM_BUILD_TESTS)
  trelm_test(NAME ui_chat_shell_tests
    SOURCES tests/chat/shell_test.cpp
    DEPS trelm_ui trelm_framework_testing)
endif()
