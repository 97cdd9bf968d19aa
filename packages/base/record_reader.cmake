# Strict JSON reading (records by field tables) and compact JSON writing.
target_sources(trelm_base PRIVATE src/json_reader.cpp src/json_scanner.cpp src/json_writer.cpp)

trelm_test(NAME base_json_tests
  SOURCES tests/json_reader_test.cpp tests/json_record_test.cpp tests/json_writer_test.cpp
  DEPS trelm_base)
