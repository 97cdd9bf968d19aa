# The tunnel session, the run loop with its backoff, the runner entry and thread, and the
# runner's configuration and credential files.
target_sources(trelm_chat_runner PRIVATE
  src/credential_trust.cpp
  src/private_files.cpp
  src/local_config.cpp
  src/runner_token.cpp
  src/tunnel/backoff.cpp
  src/tunnel/session.cpp
  src/tunnel/run_loop.cpp
  src/runner.cpp
  src/runner_thread.cpp)
target_link_libraries(trelm_chat_runner PUBLIC trelm_base nlohmann_json::nlohmann_json
                                               Threads::Threads)

trelm_test(NAME runner_config_tests
  SOURCES tests/config_files_test.cpp tests/tunnel_backoff_test.cpp
  DEPS trelm_chat_runner)


# Sessions, the run loop and the runner thread against the stand-in's runner control on loopback.
trelm_test(NAME runner_tunnel_tests
  SOURCES tests/tunnel_session_test.cpp tests/runner_thread_test.cpp
  DEPS trelm_chat_runner trelm_fake_service trelm_test_tls
  LABELS integration
  TIMEOUT 600)
