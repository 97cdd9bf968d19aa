# The service's server functions: the HTTP client (libcurl), the records and their field tables,
# the decoding of answers and error bodies, and the twenty stubs.
find_package(CURL REQUIRED)

# The decoding of answers and error bodies is a library of its own, so that the fuzz target links
# it without the HTTP client.
add_library(trelm_api_decoding STATIC src/answer_decoding.cpp src/service_call_error.cpp)
target_include_directories(trelm_api_decoding PUBLIC include)
target_link_libraries(trelm_api_decoding PUBLIC trelm_options trelm_base_json)

target_sources(trelm_api PRIVATE
  src/server_functions.cpp
  src/service_client.cpp)
target_link_libraries(trelm_api PUBLIC trelm_base trelm_api_decoding PRIVATE CURL::libcurl)

if(TRELM_BUILD_TESTS)
  trelm_test(NAME api_decoding_tests
    SOURCES tests/answer_decoding_test.cpp tests/records_test.cpp
    DEPS trelm_api)

  # Against the stand-in service over loopback. The stand-in is built lightly optimised.
  trelm_test(NAME api_server_functions_tests
    SOURCES tests/server_functions_test.cpp
    DEPS trelm_api trelm_fake_service
    LABELS integration)
  trelm_test(NAME api_tls_tests
    SOURCES tests/tls_test.cpp
    DEPS trelm_api trelm_fake_service trelm_test_tls
    LABELS integration)
endif()

# The record reader's fuzz target, built by the "fuzz" preset (clang with libFuzzer): the decoding
# library and the reader below it, so the build stays small.
if(TRELM_BUILD_FUZZ)
  add_executable(api_records_fuzz tests/records_fuzz.cpp)
  target_link_libraries(api_records_fuzz PRIVATE trelm_api_decoding)
  target_link_options(api_records_fuzz PRIVATE -fsanitize=fuzzer)
endif()
