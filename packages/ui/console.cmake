# The console area: sign-in, session and the utilities shared with the chat. Each part adds its
# sources to trelm_ui and defines its own test program below.

# Console utilities: error texts, provider names, residency, euro amounts, region codes and flags,
# and the hand-off of console paths to the system browser.
target_link_libraries(trelm_ui PUBLIC trelm_framework trelm_api)
target_sources(trelm_ui PRIVATE
  src/console/util.cpp
  src/console/util_flag.cpp
  src/console/util_country_codes.cpp
  src/console/util_flag_drawings.cpp
  src/console/web_console.cpp)

if(TRELM_BUILD_TESTS)
  trelm_test(NAME ui_console_util_tests
    SOURCES tests/console/util_test.cpp tests/console/util_flag_test.cpp
    DEPS trelm_ui trelm_framework_testing)
endif()
