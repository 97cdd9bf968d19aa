# The sign-in screens: the session and its guard, the sign-in form with its password, second-factor
# and passkey steps, the page skeletons and the console link.
target_link_libraries(trelm_ui PUBLIC trelm_framework trelm_api)

# The page-side passkey script lives in its own file (so it can be tested with node) and is
# compiled in as a string.
set(TRELM_WEBAUTHN_GET_JS ${CMAKE_CURRENT_LIST_DIR}/src/console/webauthn_get.js)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TRELM_WEBAUTHN_GET_JS})
file(READ ${TRELM_WEBAUTHN_GET_JS} TRELM_WEBAUTHN_GET_SCRIPT)
configure_file(${CMAKE_CURRENT_LIST_DIR}/src/console/webauthn_script.cpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/console/webauthn_script.cpp @ONLY)

target_sources(trelm_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/console/session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/console/auth_guard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/console/auth_login.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/console/auth_login_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/console/auth_login_parts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/console/auth_credentials_task.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/console/auth_second_factor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/console/auth_passkey.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/console/webauthn.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/generated/console/webauthn_script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/console/skeleton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/console/console_link.cpp)

if(TRELM_BUILD_TESTS)
  trelm_test(NAME ui_console_auth_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tests/console/stand_in_support.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/console/auth_test_support.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/console/auth_login_checks_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/console/auth_form_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/console/auth_guard_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/console/auth_second_factor_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/console/skeleton_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/console/console_link_test.cpp
    DEPS trelm_ui trelm_framework_testing trelm_fake_service)

  # The page-side passkey script, with the browser's credential store played by the test.
  find_program(TRELM_NODE node)
  if(TRELM_NODE)
    add_test(NAME ui_webauthn_script_js
             COMMAND ${TRELM_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/tests/console/webauthn_get.test.mjs)
    set_tests_properties(ui_webauthn_script_js PROPERTIES LABELS "unit;js" TIMEOUT 60)
  endif()
endif()
