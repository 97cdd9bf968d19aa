# Render and diff cost of a flush after one row of a keyed list changes.
add_executable(framework_bench framework_list_bench.cpp)
target_include_directories(framework_bench PRIVATE ${PROJECT_SOURCE_DIR}/packages/framework/tests)
target_link_libraries(framework_bench PRIVATE trelm_framework benchmark::benchmark)

if(TRELM_BUILD_TESTS)
  # Per-update time must not grow with the list: checked by the program itself (--check).
  add_test(NAME framework_bench_ratios COMMAND framework_bench --check)
  set_tests_properties(framework_bench_ratios PROPERTIES LABELS "bench" TIMEOUT 60)
endif()

find_program(TRELM_XVFB Xvfb)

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
