# Keys and streaming in the real program (GTK + WebKitGTK under a virtual display of its own),
# driven like the e2e tests, with real key presses through the X server's test extension.
find_program(TRELM_XVFB Xvfb)
pkg_check_modules(BENCH_XTST IMPORTED_TARGET xtst x11)
if(TARGET trelm-chat AND TARGET trelm-fake-service AND BENCH_XTST_FOUND AND TRELM_NODE
   AND TRELM_WEBKIT_DRIVER)
  add_executable(x_keys ui/x_keys.cpp)
  target_link_libraries(x_keys PRIVATE PkgConfig::BENCH_XTST)

  if(TRELM_BUILD_TESTS AND TRELM_XVFB)
    set(ui_bench_environment
      TRELM_E2E_APP=$<TARGET_FILE:trelm-chat>
      TRELM_E2E_WEBKIT_DRIVER=${TRELM_WEBKIT_DRIVER}
      TRELM_E2E_ARTIFACTS=${CMAKE_BINARY_DIR}/artifacts/bench
      TRELM_E2E_SERVICE_ORIGIN=${TRELM_SERVICE_ORIGIN}
      TRELM_E2E_FAKE_SERVICE=$<TARGET_FILE:trelm-fake-service>
      TRELM_BENCH_X_KEYS=$<TARGET_FILE:x_keys>)
    # The message field's cost a key against the search box's: checked by the script itself.
    add_test(NAME ui_composer_keys_bench
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with-display.sh ${TRELM_NODE} composer-keys.bench.mjs
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/ui)
    set_tests_properties(ui_composer_keys_bench PROPERTIES
      LABELS bench TIMEOUT 240 RESOURCE_LOCK e2e_display ENVIRONMENT "${ui_bench_environment}")
  endif()
endif()
