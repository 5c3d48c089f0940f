# Shared build helpers of the suite's folders.

# vocaris_common_header(<target> <header in cmake/>)
# The header every file of the target sees first: precompiled with VOCARIS_PCH,
# else simply included.
function(vocaris_common_header target header)
  if(VOCARIS_PCH)
    target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/${header})
  else()
    target_compile_options(${target} PRIVATE -include ${CMAKE_SOURCE_DIR}/cmake/${header})
  endif()
endfunction()

# vocaris_library(<name> SOURCES ... [LINK ...])
# One static library per folder; with VOCARIS_PCH, a precompiled header of the
# Qt headers that nearly every file includes.
function(vocaris_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  vocaris_common_header(${name} pch_qt.h)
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
  vocaris_common_header(${name}_tests pch_tests.h)
  gtest_discover_tests(${name}_tests
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()
