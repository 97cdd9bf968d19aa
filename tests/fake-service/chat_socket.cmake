# The stand-in's chat WebSocket and its scripted assistant.
target_sources(trelm_fake_service PRIVATE
  src/chat_assistant.cpp
  src/chat_frames.cpp
  src/chat_socket.cpp)
target_link_libraries(trelm_fake_service PUBLIC nlohmann_json::nlohmann_json)

fake_service_test(fake_service_chat_socket_tests tests/chat_socket_test.cpp)
