# Unicode text helpers: trimming, character classes and case mapping (ICU); UTF-8 (header only);
# URL percent-encoding. A library of their own, so that the Markdown converter (and its fuzz target)
# link them without the rest of base.
find_package(ICU REQUIRED COMPONENTS uc)

add_library(trelm_base_text STATIC src/text.cpp src/url_encoding.cpp)
target_include_directories(trelm_base_text PUBLIC include)
target_link_libraries(trelm_base_text PUBLIC trelm_options Boost::headers Boost::url PRIVATE ICU::uc)
target_link_libraries(trelm_base PUBLIC trelm_base_text)

if(TRELM_BUILD_TESTS)
  trelm_test(NAME base_text_tests
    SOURCES tests/text_test.cpp tests/utf8_test.cpp tests/url_encoding_test.cpp
    DEPS trelm_base ICU::uc)
endif()
