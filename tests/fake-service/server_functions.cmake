# The stand-in's server functions: in-memory state, the twenty routes, scripted answers, demo data,
# the StandIn that composes them, the test control, and the trelm-fake-service program.
target_sources(trelm_fake_service PRIVATE
  src/demo_data.cpp
  src/server_functions.cpp
  src/stand_in.cpp
  src/state.cpp
  src/test_control.cpp)
target_link_libraries(trelm_fake_service PUBLIC nlohmann_json::nlohmann_json)

add_executable(trelm-fake-service src/main.cpp)
target_link_libraries(trelm-fake-service PRIVATE trelm_fake_service)
target_compile_options(trelm-fake-service PRIVATE ${TRELM_FAKE_SERVICE_OPTIONS})

fake_service_test(fake_service_functions_tests tests/server_functions_test.cpp)
