# Shared build helpers of the suite's folders.

# vocaris_library(<name> SOURCES ... [LINK ...])
# One static library per folder, with a precompiled header of the Qt headers
# that nearly every file includes.
function(vocaris_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_precompile_headers(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch_qt.h)
endfunction()

# vocaris_tests(<folder_name> SOURCES ... LINK ...)
# The GoogleTest executable of a folder, with the shared test main, one ctest
# entry per test.
function(vocaris_tests name)
  if(NOT VOCARIS_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name}_tests ${ARG_SOURCES})
  target_link_libraries(${name}_tests PRIVATE ${ARG_LINK} vocaris_test_main GTest::gmock GTest::gtest)
  target_compile_options(${name}_tests PRIVATE -Wall -Wextra)
  target_precompile_headers(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch_tests.h)
  # Where tests find the suite's programs and libraries, and leave pictures for a person to look at.
  target_compile_definitions(${name}_tests PRIVATE
    VOCARIS_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    VOCARIS_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
  gtest_discover_tests(${name}_tests
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()
