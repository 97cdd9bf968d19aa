# The stand-in's browser sign-in page.
target_sources(trelm_fake_service PRIVATE src/browser_sign_in.cpp)

trelm_test(NAME fake_service_browser_sign_in_tests
  SOURCES tests/browser_sign_in_test.cpp
  DEPS trelm_fake_service)
if(TARGET fake_service_browser_sign_in_tests)
  target_compile_options(fake_service_browser_sign_in_tests PRIVATE ${TRELM_FAKE_SERVICE_OPTIONS})
endif()
