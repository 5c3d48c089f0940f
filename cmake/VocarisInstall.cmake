# `cmake --install` and the Debian package: the suite in one folder
# (programs, libraries, help, the files the programs read beside themselves
# and what the installation completes), with commands in bin/ that lead to
# it. The programs look up their companions, help and libraries beside
# themselves, so the folder stays whole.
#   cmake --install build --prefix /usr        (or DESTDIR=<root> for an image)
#   then, as administrator: Netstall --complete (or Netstall from the package folder)
#   cpack --config build/CPackConfig.cmake     -> Vocaris.deb

set(VOCARIS_INSTALL_DIR lib/vocaris CACHE STRING "Folder of the suite below the install prefix")

set(_vocaris_programs Vocaris Plancraft VocarExplorer ReportVocarExplorer AdminVocaris Sonoprobe Netstall VocUnInst)
set(_vocaris_installed)
foreach(target IN LISTS _vocaris_programs ITEMS VocarUpDate VocarMid vocaris_platform)
  if(TARGET ${target})
    list(APPEND _vocaris_installed ${target})
  endif()
endforeach()
install(TARGETS ${_vocaris_installed}
  RUNTIME DESTINATION ${VOCARIS_INSTALL_DIR}
  LIBRARY DESTINATION ${VOCARIS_INSTALL_DIR})

# Files made at build time beside the programs.
set(_vocaris_bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
install(DIRECTORY ${_vocaris_bin}/help DESTINATION ${VOCARIS_INSTALL_DIR})
install(FILES ${_vocaris_bin}/VocarCit.vct DESTINATION ${VOCARIS_INSTALL_DIR})
foreach(name F2min F2maj F3min F3maj F4jus F4triton F5jus F6min F6maj F7min F7maj F8jus)
  install(FILES ${_vocaris_bin}/${name}.mid DESTINATION ${VOCARIS_INSTALL_DIR})
endforeach()

# What the installation completes: the shipped databases, the pack version,
# the uninstall list.
if(DEFINED VOCARIS_SHIPPED_DIR)
  install(FILES ${VOCARIS_SHIPPED_DIR}/Base/NBase.abs DESTINATION ${VOCARIS_INSTALL_DIR}/Base)
  install(FILES ${VOCARIS_SHIPPED_DIR}/ShemaBase/NSchemaBase.abs DESTINATION ${VOCARIS_INSTALL_DIR}/ShemaBase)
  install(FILES ${VOCARIS_SHIPPED_DIR}/NumCD.txt ${VOCARIS_SHIPPED_DIR}/UninstCgg.vct
    DESTINATION ${VOCARIS_INSTALL_DIR})
endif()

# The menu entry, in the maker's folder of the programs menu.
install(FILES ${CMAKE_SOURCE_DIR}/setup/Vocaris.desktop DESTINATION share/applications/Ormavel)

# bin/<Program> -> the program in the suite's folder (relative links, so
# that an image made with DESTDIR leads into itself).
file(RELATIVE_PATH _vocaris_bin_to_dir /bin /${VOCARIS_INSTALL_DIR})
set(_vocaris_links ${CMAKE_BINARY_DIR}/install_links)
file(MAKE_DIRECTORY ${_vocaris_links})
foreach(program IN LISTS _vocaris_programs)
  if(TARGET ${program})
    file(CREATE_LINK ${_vocaris_bin_to_dir}/${program} ${_vocaris_links}/${program} SYMBOLIC)
    install(FILES ${_vocaris_links}/${program} DESTINATION bin)
  endif()
endforeach()

# The Debian package, named as the installer looks for it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vocaris)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Ormavel <assistance@ormavel.fr>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Music training suite: ear training, reading and rhythm")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME Vocaris.deb)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The soundfont, the fonts and the notation glyphs are read at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "timgm6mb-soundfont, fonts-liberation2, lilypond-fonts, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
