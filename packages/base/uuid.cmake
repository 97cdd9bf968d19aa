# UUIDs: version-4 generation (Boost.UUID), strict parsing, hyphenated formatting.
target_sources(trelm_base PRIVATE src/uuid.cpp src/json_uuid.cpp)
target_link_libraries(trelm_base PRIVATE Boost::headers)

trelm_test(NAME base_uuid_tests
  SOURCES tests/uuid_test.cpp
  DEPS trelm_base)
