# Strict JSON reading (records by field tables, tagged unions) and compact JSON writing. A library
# of its own, so that the fuzz targets link it without the rest of base.
add_library(trelm_base_json STATIC
  src/json_reader.cpp src/json_scanner.cpp src/json_tagged.cpp src/json_writer.cpp)
target_include_directories(trelm_base_json PUBLIC include PRIVATE src)
target_link_libraries(trelm_base_json PUBLIC trelm_options nlohmann_json::nlohmann_json)
target_link_libraries(trelm_base PUBLIC trelm_base_json)

trelm_test(NAME base_json_tests
  SOURCES
    tests/json_reader_test.cpp tests/json_record_test.cpp tests/json_tagged_test.cpp
    tests/json_writer_test.cpp
  DEPS trelm_base)
