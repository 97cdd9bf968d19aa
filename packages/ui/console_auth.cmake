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
