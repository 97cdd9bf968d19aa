# The desktop host: a GTK 3 window with a WebKitGTK 4.1 web view. A library of its own, so that
# the tests of other packages need no display stack.
if(NOT TRELM_BUILD_DESKTOP)
  return()
endif()

pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)

add_library(trelm_framework_webkit STATIC
  src/host/webkit/app_scheme.cpp
  src/host/webkit/context_menu_policy.cpp
  src/host/webkit/launch_runtime.cpp
  src/host/webkit/launcher.cpp
  src/host/webkit/navigation_policy.cpp
  src/host/webkit/platform.cpp
  src/host/webkit/webkit_window.cpp)
target_include_directories(trelm_framework_webkit
  PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
  PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/host/webkit)
target_link_libraries(trelm_framework_webkit
  PUBLIC trelm_options trelm_framework trelm_base
  PRIVATE PkgConfig::WEBKITGTK Boost::url OpenSSL::Crypto)

trelm_test(NAME framework_webkit_tests
  SOURCES
    tests/host/webkit/app_scheme_test.cpp
    tests/host/webkit/context_menu_policy_test.cpp
    tests/host/webkit/edit_batch_script_test.cpp
    tests/host/webkit/navigation_policy_test.cpp
    tests/host/webkit/platform_test.cpp
  DEPS trelm_framework_webkit)

