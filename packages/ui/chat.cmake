# The chat area: the chat page.
target_link_libraries(trelm_ui PUBLIC trelm_framework trelm_api)
target_sources(trelm_ui PRIVATE
  src/chat/shell.cpp)
