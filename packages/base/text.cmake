# Unicode text helpers: trimming, character classes and case mapping (ICU); UTF-8 (header only);
# URL percent-encoding.
find_package(ICU REQUIRED COMPONENTS uc)

target_sources(trelm_base PRIVATE src/text.cpp src/url_encoding.cpp)
target_link_libraries(trelm_base PRIVATE ICU::uc)

if(TRELM_BUILD_TESTS)
  trelm_test(NAME base_text_tests
    SOURCES tests/text_test.cpp tests/utf8_test.cpp tests/url_encoding_test.cpp
    DEPS trelm_base ICU::uc)
endif()
