# Inline scripts of the document head.
target_sources(trelm_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/document_head.cpp)
target_link_libraries(trelm_ui PUBLIC trelm_framework)

trelm_test(NAME ui_document_head_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/document_head_test.cpp
  DEPS trelm_ui trelm_framework_testing)
