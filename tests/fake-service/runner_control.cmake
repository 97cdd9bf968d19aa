# The runner control WebSocket of the stand-in.
target_sources(trelm_fake_service PRIVATE src/runner_control.cpp)
target_link_libraries(trelm_fake_service PUBLIC nlohmann_json::nlohmann_json)

fake_service_test(fake_service_runner_control_tests tests/runner_control_test.cpp)
