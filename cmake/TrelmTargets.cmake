# Common settings for every target of the project.

add_library(trelm_options INTERFACE)
target_compile_options(trelm_options INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
target_compile_definitions(trelm_options INTERFACE
  BOOST_ASIO_NO_DEPRECATED
  BOOST_ASIO_DISABLE_BOOST_COROUTINE)
if(TRELM_SANITIZE)
  # GCC's flow analysis reports false "may be used uninitialized" inside libstdc++ under ASan.
  target_compile_options(trelm_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
    -Wno-maybe-uninitialized)
  target_link_options(trelm_options INTERFACE -fsanitize=address,undefined)
endif()

# trelm_library(NAME <target> SOURCES ... DEPS ...): a package library with its public headers in
# include/ and its sources in src/.
function(trelm_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                         PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${ARG_NAME} PUBLIC trelm_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# Helpers shared by the test programs of every package (tests/support/include).
add_library(trelm_test_support INTERFACE)
target_include_directories(trelm_test_support INTERFACE ${PROJECT_SOURCE_DIR}/tests/support/include)

# trelm_test(NAME <name> SOURCES ... DEPS ... [LABELS ...] [TIMEOUT s]): one GoogleTest program,
# registered with CTest as a single test so that a slow fixture is set up once.
function(trelm_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT TRELM_BUILD_TESTS)
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE trelm_options trelm_test_support ${ARG_DEPS}
                                            GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME} --gtest_brief=1)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "unit;${ARG_LABELS}")
endfunction()

# A package library whose sources are added by several CMake fragments of the package
# (target_sources). Call trelm_finish_library() after the fragments.
function(trelm_open_library NAME)
  add_library(${NAME} STATIC)
  target_include_directories(${NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${NAME} PUBLIC trelm_options)
endfunction()

function(trelm_finish_library NAME)
  get_target_property(sources ${NAME} SOURCES)
  if(NOT sources)
    target_sources(${NAME} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
endfunction()
