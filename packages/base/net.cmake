# TLS client context and WebSocket client. Beast is instantiated once per transport, in two
# translation units that compile in parallel.
target_sources(trelm_base PRIVATE
  src/tls_context.cpp
  src/websocket.cpp
  src/websocket_plain.cpp
  src/websocket_tls.cpp)
target_link_libraries(trelm_base PUBLIC Boost::headers Boost::url OpenSSL::SSL OpenSSL::Crypto)

if(TRELM_BUILD_TESTS)
  trelm_test(NAME base_websocket_tests
    SOURCES tests/websocket_test.cpp
    DEPS trelm_base trelm_fake_service trelm_test_tls
    LABELS integration)
endif()
