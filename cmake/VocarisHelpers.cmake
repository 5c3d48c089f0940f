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

# Seconds every test may take, whatever limit it gives itself: ./test.sh and
# tools/sanitize.sh set it to the limit they run ctest with, since ctest's
# --timeout only reaches tests without a limit of their own. Empty: each
# test keeps its own limit (120 s unless it says), for a plain ctest run.
set(VOCARIS_TEST_TIMEOUT "" CACHE STRING "Seconds every test may take (empty: each test's own limit)")

# vocaris_test_timeout(<variable> <own limit>): the limit a test gets.
function(vocaris_test_timeout out own)
  if(VOCARIS_TEST_TIMEOUT)
    set(${out} ${VOCARIS_TEST_TIMEOUT} PARENT_SCOPE)
  else()
    set(${out} ${own} PARENT_SCOPE)
  endif()
endfunction()

# vocaris_library(<name> SOURCES ... [LINK ...])
# One static library per folder; with VOCARIS_PCH, a precompiled header of the
# Qt headers that nearly every file includes.
function(vocaris_library name)
  # TIMEOUT: seconds a test may take (120 unless said).
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LINK" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  vocaris_common_header(${name} pch_qt.h)
  vocaris_unity(${name})
endfunction()

# vocaris_tests(<folder_name> SOURCES ... LINK ...)
# The GoogleTest executable of a folder, with the shared test main, one ctest
# entry per test.
function(vocaris_tests name)
  if(NOT VOCARIS_BUILD_TESTS)
    return()
  endif()
  # TIMEOUT: seconds a test may take (120 unless said).
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LINK" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name}_tests ${ARG_SOURCES})
  target_link_libraries(${name}_tests PRIVATE ${ARG_LINK} vocaris_test_main GTest::gmock GTest::gtest)
  # The test macros hold their own else: a one-line `if (...) EXPECT_...` is safe.
  target_compile_options(${name}_tests PRIVATE -Wall -Wextra -Wno-dangling-else)
  vocaris_common_header(${name}_tests pch_tests.h)
  vocaris_unity(${name}_tests)
  vocaris_test_timeout(timeout ${ARG_TIMEOUT})
  # Listing the tests starts the program once: on a busy machine, or under a
  # sanitizer, that may take far longer than the default 5 s.
  gtest_discover_tests(${name}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 300
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${timeout})
endfunction()

# Batches: most of a file's compile time goes on the Qt and GoogleTest headers
# it parses, so each library and test program is compiled as a few files that
# include several of its sources each (about half the CPU time of a clean
# build). The batch files include their sources by paths relative to
# themselves, so that two clones of the tree give the compiler cache the same
# files. A source that cannot share a batch carries the source property
# SKIP_UNITY_BUILD_INCLUSION.
option(VOCARIS_UNITY "Compile each library and test program in batches of sources" ON)
set(VOCARIS_UNITY_BATCH 8 CACHE STRING "Sources per batch")

# vocaris_unity(<target>): marks a target to be compiled in batches.
function(vocaris_unity target)
  set_property(GLOBAL APPEND PROPERTY VOCARIS_UNITY_TARGETS ${target})
endfunction()

function(_vocaris_unity_write target dir index content out_var)
  set(file ${dir}/${target}_${index}.cpp)
  file(CONFIGURE OUTPUT ${file} CONTENT "// Generated: a batch of ${target}'s sources.\n${content}" @ONLY)
  set(${out_var} ${file} PARENT_SCOPE)
endfunction()

# Called once at the end of the top-level list file, when every target has
# all its sources.
function(vocaris_apply_unity)
  if(NOT VOCARIS_UNITY)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY VOCARIS_UNITY_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(srcdir ${target} SOURCE_DIR)
    get_target_property(bindir ${target} BINARY_DIR)
    set(dir ${bindir}/${target}_batches)
    set(content "")
    set(count 0)
    set(index 0)
    set(batched "")
    set(batches "")
    foreach(src IN LISTS sources)
      if(NOT src MATCHES "\\.cpp$")
        continue()
      endif()
      get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${srcdir})
      get_source_file_property(generated ${abs} TARGET_DIRECTORY ${target} GENERATED)
      get_source_file_property(skip ${abs} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      if(generated OR skip)
        continue()
      endif()
      file(RELATIVE_PATH rel ${dir} ${abs})
      string(APPEND content "#include \"${rel}\"\n")
      list(APPEND batched ${abs})
      math(EXPR count "${count} + 1")
      if(count EQUAL VOCARIS_UNITY_BATCH)
        _vocaris_unity_write(${target} ${dir} ${index} "${content}" file)
        list(APPEND batches ${file})
        math(EXPR index "${index} + 1")
        set(content "")
        set(count 0)
      endif()
    endforeach()
    if(count GREATER 0)
      _vocaris_unity_write(${target} ${dir} ${index} "${content}" file)
      list(APPEND batches ${file})
    endif()
    if(batches)
      set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
      target_sources(${target} PRIVATE ${batches})
    endif()
  endforeach()
endfunction()

# vocaris_write_library_links(<file>)
# Writes each library of the tree with the path of one of its sources and the
# libraries of the tree it links, one line each: the include check
# (cmake/include_layers.cmake) checks that libraries link down the layers too.
function(vocaris_write_library_links file)
  set(pending ${CMAKE_SOURCE_DIR})
  set(libraries "")
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(STATIC|SHARED|MODULE)_LIBRARY$")
        list(APPEND libraries ${target})
      endif()
    endforeach()
  endwhile()
  set(text "")
  foreach(target IN LISTS libraries)
    get_target_property(sources ${target} SOURCES)
    get_target_property(srcdir ${target} SOURCE_DIR)
    set(where "")
    foreach(src IN LISTS sources)
      get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${srcdir})
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
      if(EXISTS ${abs} AND NOT rel MATCHES "^\\.\\./")
        set(where ${rel})
        break()
      endif()
    endforeach()
    get_target_property(links ${target} LINK_LIBRARIES)
    set(linked "")
    foreach(link IN LISTS links)
      if(link IN_LIST libraries)
        list(APPEND linked ${link})
      endif()
    endforeach()
    list(JOIN linked "," linked)
    string(APPEND text "${target} ${where} ${linked}\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()
