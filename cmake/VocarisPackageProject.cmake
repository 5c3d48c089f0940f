# Read by cpack (CPACK_PROJECT_CONFIG_FILE) when it makes the package: the
# package's version (VocarisPackageVersion.cmake), and the Debian packages
# of the shared libraries its programs use.
#
# CPack's own search for those (CPACK_DEBIAN_PACKAGE_SHLIBDEPS) runs the
# `file` program on every file of the package to find the programs: two
# processes a file, over the help's hundreds of pages, minutes on a loaded
# machine. The build lists its programs and libraries (package_programs.txt):
# dpkg-shlibdeps reads those alone, and what it finds follows the package's
# own dependencies, as CPack would put it.

include(${CMAKE_CURRENT_LIST_DIR}/VocarisPackageVersion.cmake)

if(DEFINED CPACK_VOCARIS_PROGRAM_LIST)
  file(STRINGS "${CPACK_VOCARIS_PROGRAM_LIST}" _vocaris_elf_files)
  find_program(_vocaris_shlibdeps dpkg-shlibdeps)
  if(NOT _vocaris_shlibdeps)
    message(FATAL_ERROR "dpkg-shlibdeps (dpkg-dev) is needed to make the package")
  endif()
  # It wants a debian/control beside it; two packages may be made at once.
  string(RANDOM LENGTH 12 _vocaris_tag)
  set(_vocaris_work "${CPACK_PACKAGE_DIRECTORY}/_shlibdeps-${_vocaris_tag}")
  file(MAKE_DIRECTORY "${_vocaris_work}/debian")
  file(WRITE "${_vocaris_work}/debian/control" "")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C "${_vocaris_shlibdeps}" "-l${CPACK_VOCARIS_PRIVATE_LIBRARIES}"
            --ignore-missing-info -O ${_vocaris_elf_files}
    WORKING_DIRECTORY "${_vocaris_work}"
    OUTPUT_VARIABLE _vocaris_found ERROR_VARIABLE _vocaris_error RESULT_VARIABLE _vocaris_result
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REMOVE_RECURSE "${_vocaris_work}")
  if(NOT _vocaris_result EQUAL 0 OR NOT _vocaris_found MATCHES "Depends=")
    message(FATAL_ERROR "dpkg-shlibdeps failed on ${_vocaris_elf_files}: ${_vocaris_error}")
  endif()
  string(REGEX REPLACE "^.*Depends=" "" _vocaris_found "${_vocaris_found}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${_vocaris_found}")
endif()
