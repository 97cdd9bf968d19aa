# The sign-in screens: the session and its guard, the sign-in form with its password, second-factor
# and passkey steps, the page skeletons and the console link.
target_link_libraries(trelm_ui PUBLIC trelm_framework trelm_api)
target_sources(trelm_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/console/session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/console/auth_guard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/console/auth_login.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/console/skeleton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/console/console_link.cpp)
