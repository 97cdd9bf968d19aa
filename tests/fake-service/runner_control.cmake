# The runner control WebSocket of the stand-in.
target_sources(trelm_fake_service PRIVATE src/runner_control.cpp)
target_link_libraries(trelm_fake_service PUBLIC nlohmann_json::nlohmann_json)

trelm_test(NAME fake_service_runner_control_tests
  SOURCES tests/runner_control_test.cpp
  DEPS trelm_fake_service)
if(TARGET fake_service_runner_control_tests)
  target_compile_options(fake_service_runner_control_tests PRIVATE ${TRELM_FAKE_SERVICE_OPTIONS})
endif()
