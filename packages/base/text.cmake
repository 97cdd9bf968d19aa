# Unicode text helpers: trimming, character classes and case mapping (ICU); URL path encoding. The
# text helpers are a library of their own, so that the Markdown converter (and its fuzz target)
# link them without the rest of base.
find_package(ICU REQUIRED COMPONENTS uc)

add_library(trelm_base_text STATIC src/text.cpp)
target_include_directories(trelm_base_text PUBLIC include)
target_link_libraries(trelm_base_text PUBLIC trelm_options PRIVATE ICU::uc)
target_sources(trelm_base PRIVATE src/url_path.cpp)
target_link_libraries(trelm_base PUBLIC trelm_base_text)

if(TRELM_BUILD_TESTS)
  trelm_test(NAME base_text_tests
    SOURCES tests/text_test.cpp tests/url_path_test.cpp
    DEPS trelm_base ICU::uc)
endif()
