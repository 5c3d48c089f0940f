# Tests of the include check on small trees made here:
#   cmake -DWORK_DIR=<scratch folder> -P cmake/include_layers_test.cmake
cmake_minimum_required(VERSION 3.25)

set(_check ${CMAKE_CURRENT_LIST_DIR}/include_layers.cmake)
set(_failures "")

# A tree of three layers and a program, with one listed exception.
function(_make_tree root)
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/table.cmake [=[
set(VOCARIS_LAYERS low=0 mid/core=1 mid/view=2 side=2 prog=3)
set(VOCARIS_OUTSIDE_LAYERS tools)
set(VOCARIS_LAYER_EXCEPTIONS mid/view/old>prog)
]=])
  foreach(folder low mid side prog)
    file(WRITE ${root}/${folder}/CMakeLists.txt "")
  endforeach()
  file(WRITE ${root}/low/a.h "#pragma once\n")
  file(WRITE ${root}/mid/core/b.cpp "#include \"low/a.h\"\n#include \"b.h\"\n#include <QString>\n")
  file(WRITE ${root}/mid/view/c.cpp "#include \"mid/core/b.h\"\n  #  include \"low/a.h\" // spaced\n")
  file(WRITE ${root}/mid/view/old/d.cpp "#include \"prog/main.h\"\n")
  file(WRITE ${root}/side/tests/e_test.cpp "#include \"low/a.h\"\n#include \"gtest/gtest.h\"\n")
  file(WRITE ${root}/links.txt "low_lib low/a.cpp \nview_lib mid/view/c.cpp core_lib,low_lib\ncore_lib mid/core/b.cpp low_lib\nold_lib mid/view/old/d.cpp prog_lib\nprog_lib prog/main.cpp view_lib,core_lib\n")
  file(WRITE ${root}/prog/main.cpp "#include \"mid/view/c.h\"\n#include \"side/e.h\"\n")
endfunction()

# Runs the check on <root>; <expect> is PASS or a text the failure must show.
function(_expect name root expect)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -DTABLE=${root}/table.cmake -DLINKS=${root}/links.txt -P ${_check}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " all "${out} ${err}")
  if(expect STREQUAL "PASS")
    if(NOT rc EQUAL 0)
      list(APPEND _failures "${name}: expected to pass, failed with: ${all}")
    endif()
  elseif(rc EQUAL 0)
    list(APPEND _failures "${name}: expected to fail on '${expect}', passed")
  else()
    string(FIND "${all}" "${expect}" at)
    if(at LESS 0)
      list(APPEND _failures "${name}: failed without '${expect}': ${all}")
    endif()
  endif()
  set(_failures "${_failures}" PARENT_SCOPE)
endfunction()

set(root ${WORK_DIR}/layers)
_make_tree(${root})
_expect("downward includes and the listed exception" ${root} PASS)

# Each line adds one include that breaks the layers, in a fresh tree.
set(cases
  "upward|low/a.h|mid/core/b.h|low/a.h (low, layer 0) includes mid/core/b.h (mid/core, layer 1)"
  "into a program|mid/core/b.cpp|prog/main.h|mid/core/b.cpp (mid/core, layer 1) includes prog/main.h"
  "sideways, same layer|side/tests/e_test.cpp|mid/view/c.h|side/tests/e_test.cpp (side, layer 2) includes mid/view/c.h"
  "sub-folder upward|mid/core/b.cpp|mid/view/c.h|includes mid/view/c.h (mid/view, layer 2)"
  "beside an exception|mid/view/c.cpp|prog/main.h|mid/view/c.cpp (mid/view, layer 2) includes prog/main.h"
  "into a folder without a layer|low/a.h|extra/x.h|extra/ has no layer"
  "into a folder outside the layers|prog/main.cpp|tools/t.h|prog/main.cpp (prog, layer 3) includes tools/t.h (tools, outside the layers)")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  list(GET parts 2 header)
  list(GET parts 3 expect)
  _make_tree(${root})
  file(MAKE_DIRECTORY ${root}/extra)
  file(APPEND ${root}/${file} "#include \"${header}\"\n")
  _expect("${name}" ${root} "${expect}")
endforeach()

_make_tree(${root})
file(APPEND ${root}/links.txt "side_lib side/e.cpp core_lib,view_lib\n")
_expect("a library linking a library of its own layer" ${root}
        "the library side_lib (side, layer 2) links view_lib (mid/view, layer 2)")

_make_tree(${root})
file(REMOVE_RECURSE ${root}/mid/view/old)
file(WRITE ${root}/links.txt "")
_expect("an exception nothing needs" ${root} "the exception mid/view/old>prog is no longer needed")

_make_tree(${root})
file(WRITE ${root}/newprog/CMakeLists.txt "")
_expect("a new top-level folder" ${root} "newprog/ (or a source in it) has no layer")

_make_tree(${root})
file(WRITE ${root}/mid/other/f.cpp "")
_expect("a sub-folder of a folder placed by its sub-folders" ${root} "mid/ (or a source in it) has no layer")

if(_failures)
  list(JOIN _failures "\n  " text)
  message(FATAL_ERROR "Include check tests failed:\n  ${text}")
endif()
message(STATUS "Include check tests passed")
