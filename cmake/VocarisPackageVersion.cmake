# The version of the suite's Debian package: the suite's own version (what
# the About boxes and the programs say) and, after a "+", the number of
# commits of the tree it is made from, so that each build's package is
# greater than the one it replaces and apt tells an upgrade from a
# reinstall: 9.8+git1234. A tree without its history (a source archive)
# gives the time it was packed instead, 9.8+date202612161530, which sorts
# below every counted build.
#
# Read by cpack (through VocarisPackageProject.cmake) when it makes the
# package, so that the number is that of the tree packed, not of the last
# configure; also runs alone:
#   cmake -DVOCARIS_SOURCE=<tree> -DVOCARIS_BASE_VERSION=9.8 -P VocarisPackageVersion.cmake
# which prints the version.

function(vocaris_package_version source base out)
  set(version "")
  find_program(_vocaris_git git)
  if(_vocaris_git AND EXISTS "${source}")
    # The tree's own history only, never that of a repository it was
    # unpacked into.
    execute_process(COMMAND "${_vocaris_git}" -C "${source}" rev-parse --show-toplevel
      RESULT_VARIABLE result OUTPUT_VARIABLE top ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(top "${top}" REALPATH)
    get_filename_component(real "${source}" REALPATH)
    if(result EQUAL 0 AND top STREQUAL real)
      execute_process(COMMAND "${_vocaris_git}" -C "${source}" rev-list --count HEAD
        RESULT_VARIABLE result OUTPUT_VARIABLE count ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    if(result EQUAL 0 AND count MATCHES "^[0-9]+$")
      set(version "${base}+git${count}")
    endif()
  endif()
  if(version STREQUAL "")
    string(TIMESTAMP stamp "%Y%m%d%H%M" UTC)
    set(version "${base}+date${stamp}")
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED VOCARIS_SOURCE)
  vocaris_package_version("${VOCARIS_SOURCE}" "${VOCARIS_BASE_VERSION}" version)
  message("${version}")
elseif(DEFINED CPACK_VOCARIS_SOURCE_DIR)
  vocaris_package_version("${CPACK_VOCARIS_SOURCE_DIR}" "${CPACK_PACKAGE_VERSION}" CPACK_DEBIAN_PACKAGE_VERSION)
endif()
