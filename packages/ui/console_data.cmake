# The console's signed-in data and browser sign-in: the account data context and the signed-in
# wrapper, browser sign-in with its loopback listener, the searchable
# select and the console realtime bridge.
target_link_libraries(trelm_ui PUBLIC trelm_framework trelm_api)
target_sources(trelm_ui PRIVATE
  src/console/account_data.cpp
  src/console/account_authed.cpp
  src/console/browser_auth.cpp
  src/console/browser_auth_callback.cpp
  src/console/browser_auth_open_url.cpp
  src/console/browser_auth_task.cpp
  src/console/search_select.cpp
  src/console/realtime.cpp)

if(TRELM_BUILD_TESTS)
  trelm_test(NAME ui_console_browser_auth_tests
    SOURCES tests/console/browser_auth_test.cpp
    DEPS trelm_ui)
endif()

if(TRELM_BUILD_TESTS)
  # The signed-in data, the loaders, the browser sign-in task and the select on the headless host,
  # against one in-process stand-in.
  trelm_test(NAME ui_console_data_tests
    SOURCES
      tests/console/stand_in_support.cpp
      tests/console/account_test_support.cpp
      tests/console/account_data_test.cpp
      tests/console/browser_auth_task_test.cpp
      tests/console/search_select_test.cpp
    DEPS trelm_ui trelm_framework_testing trelm_fake_service)
endif()
