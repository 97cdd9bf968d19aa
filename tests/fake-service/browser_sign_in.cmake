# The stand-in's browser sign-in page.
target_sources(trelm_fake_service PRIVATE src/browser_sign_in.cpp)

fake_service_test(fake_service_browser_sign_in_tests tests/browser_sign_in_test.cpp)
