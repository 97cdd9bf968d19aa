# Render and diff cost of a flush after one row of a keyed list changes.
# Checks: per-update time must not grow with the list.
trelm_bench(framework_bench SOURCES framework_list_bench.cpp
  INCLUDES ${PROJECT_SOURCE_DIR}/packages/framework/tests LIBS trelm_framework_testing
  CHECK framework_bench_ratios TIMEOUT 60)

# Streaming into the real web view (GTK + WebKitGTK, under a virtual display of its own).
find_program(TRELM_XVFB Xvfb)
if(TARGET trelm_framework_webkit)
  pkg_check_modules(BENCH_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
  add_executable(framework_stream_bench framework_stream_bench.cpp)
  target_link_libraries(framework_stream_bench PRIVATE trelm_framework_webkit PkgConfig::BENCH_GTK)
  set(stream_assets ${CMAKE_CURRENT_BINARY_DIR}/assets)
  set(stream_copied)
  foreach(source IN ITEMS ${CMAKE_CURRENT_SOURCE_DIR}/framework_stream/index.html
                          ${CMAKE_CURRENT_SOURCE_DIR}/framework_stream/bench.css
                          ${TRELM_FRAMEWORK_ASSETS}/interpreter.js)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${stream_assets}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${stream_assets}/${name}
      DEPENDS ${source} VERBATIM)
    list(APPEND stream_copied ${stream_assets}/${name})
  endforeach()
  add_custom_target(framework_stream_bench_assets DEPENDS ${stream_copied})
  add_dependencies(framework_stream_bench framework_stream_bench_assets)

  if(TRELM_BUILD_TESTS AND TRELM_XVFB)
    # Pieces per second against plain JavaScript in the same web view, cost flat in the text's
    # length, bytes sent, and batches of a burst: checked by the program itself (--check).
    add_test(NAME framework_stream_bench_ratios
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with-display.sh
              $<TARGET_FILE:framework_stream_bench> --check)
    set_tests_properties(framework_stream_bench_ratios PROPERTIES LABELS "bench" TIMEOUT 300)
  endif()
endif()

# Start-up paint of the program itself: what the window shows from the start until the form.
if(TARGET trelm-chat)
  pkg_check_modules(BENCH_X11 REQUIRED IMPORTED_TARGET x11)
  add_executable(framework_startup_paint framework_startup_paint.cpp)
  target_link_libraries(framework_startup_paint PRIVATE trelm_options PkgConfig::BENCH_X11)
  if(TRELM_BUILD_TESTS AND TRELM_XVFB)
    # No light frame ever, and the form on screen: checked by the program itself (--check).
    add_test(NAME framework_startup_paint_check
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with-display.sh
              $<TARGET_FILE:framework_startup_paint> --check $<TARGET_FILE:trelm-chat>)
    set_tests_properties(framework_startup_paint_check PROPERTIES LABELS "bench" TIMEOUT 60)
  endif()
endif()
