# The runner's control messages, workspace confinement, the tool-call gate and the five tools.
find_package(Boost 1.81.0 EXACT REQUIRED CONFIG)

target_sources(trelm_chat_runner PRIVATE
  src/tunnel/messages.cpp
  src/tools/call_queue.cpp
  src/tools/confinement.cpp
  src/tools/execute.cpp
  src/tools/file_tools.cpp
  src/tools/gate.cpp
  src/tools/glob.cpp
  src/tools/glob_pattern.cpp
  src/tools/shell.cpp
  src/temporary_file.cpp)
target_link_libraries(trelm_chat_runner PUBLIC Boost::headers nlohmann_json::nlohmann_json
                                               Threads::Threads)

trelm_test(NAME messages_tests
  SOURCES tests/messages_test.cpp
  DEPS trelm_chat_runner)

trelm_test(NAME confinement_tests
  SOURCES tests/confinement_test.cpp
  DEPS trelm_chat_runner)
if(TARGET confinement_tests)
  target_include_directories(confinement_tests PRIVATE src/tools) # the descriptor-level helpers
endif()

trelm_test(NAME tools_tests
  SOURCES tests/tools_file_test.cpp tests/tools_glob_test.cpp tests/tools_shell_test.cpp
          tests/tools_gate_test.cpp
  DEPS trelm_chat_runner)
if(TARGET tools_tests)
  target_include_directories(tools_tests PRIVATE src/tools)
endif()
