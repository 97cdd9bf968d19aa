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

# A page for the framework's end-to-end tests (tests/e2e), with its own assets beside it. Only in
# the automation build: WebKitWebDriver drives it as it drives the program.
if(TRELM_BUILD_TESTS AND TRELM_ALLOW_AUTOMATION)
  set(e2e_app_dir ${CMAKE_CURRENT_BINARY_DIR}/e2e_app)
  add_executable(framework_e2e_app tests/host/webkit/e2e_app.cpp)
  target_link_libraries(framework_e2e_app PRIVATE trelm_framework_webkit)
  set_target_properties(framework_e2e_app PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${e2e_app_dir})
  set(e2e_app_assets)
  foreach(source IN ITEMS ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/webkit/e2e_app/index.html
                          ${CMAKE_CURRENT_SOURCE_DIR}/assets/interpreter.js)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${e2e_app_dir}/assets/${name}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${e2e_app_dir}/assets/${name}
      DEPENDS ${source} VERBATIM)
    list(APPEND e2e_app_assets ${e2e_app_dir}/assets/${name})
  endforeach()
  add_custom_target(framework_e2e_app_assets DEPENDS ${e2e_app_assets})
  add_dependencies(framework_e2e_app framework_e2e_app_assets)
endif()
