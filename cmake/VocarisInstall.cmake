# `cmake --install` and the Debian package: the programs and the two
# libraries in one folder (lib/vocaris), the files that are the same on every
# computer (help, example MIDI files, quotations, the shipped databases, the
# pack version and the uninstall list) in share/vocaris, and commands in bin/
# that lead to the programs. The programs look up their companions beside
# themselves, and those files in ../../share/vocaris.
#   cmake --install build --prefix /usr        (or DESTDIR=<root> for an image)
#   then, as administrator: Netstall --complete (or Netstall from the package folder)
#   cpack --config build/CPackConfig.cmake     -> Vocaris.deb

set(VOCARIS_INSTALL_DIR lib/vocaris CACHE STRING "Folder of the suite's programs below the install prefix")
set(VOCARIS_DATA_INSTALL_DIR share/vocaris)

set(_vocaris_programs Vocaris Plancraft VocarExplorer ReportVocarExplorer AdminVocaris Sonoprobe Netstall VocUnInst)
set(_vocaris_installed)
foreach(target IN LISTS _vocaris_programs ITEMS VocarisSupervisorPassword VocarUpDate VocarMid vocaris_platform)
  if(TARGET ${target})
    list(APPEND _vocaris_installed ${target})
  endif()
endforeach()
install(TARGETS ${_vocaris_installed}
  RUNTIME DESTINATION ${VOCARIS_INSTALL_DIR}
  LIBRARY DESTINATION ${VOCARIS_INSTALL_DIR})

# Files made at build time beside the programs.
set(_vocaris_bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
install(DIRECTORY ${_vocaris_bin}/help DESTINATION ${VOCARIS_DATA_INSTALL_DIR})
install(FILES ${_vocaris_bin}/VocarCit.vct DESTINATION ${VOCARIS_DATA_INSTALL_DIR})
foreach(name F2min F2maj F3min F3maj F4jus F4triton F5jus F6min F6maj F7min F7maj F8jus)
  install(FILES ${_vocaris_bin}/${name}.mid DESTINATION ${VOCARIS_DATA_INSTALL_DIR})
endforeach()

# What the installation completes: the shipped databases, the pack version,
# the uninstall list.
if(DEFINED VOCARIS_SHIPPED_DIR)
  install(FILES ${VOCARIS_SHIPPED_DIR}/Base/NBase.abs DESTINATION ${VOCARIS_DATA_INSTALL_DIR}/Base)
  install(FILES ${VOCARIS_SHIPPED_DIR}/ShemaBase/NSchemaBase.abs DESTINATION ${VOCARIS_DATA_INSTALL_DIR}/ShemaBase)
  install(FILES ${VOCARIS_SHIPPED_DIR}/NumCD.txt ${VOCARIS_SHIPPED_DIR}/UninstCgg.vct
    DESTINATION ${VOCARIS_DATA_INSTALL_DIR})
endif()

# The desktop's side: a menu entry per program a teacher, a pupil or an
# administrator starts (the administration asks for the administrator's
# rights through pkexec and the polkit action), the suite's icon as SVG and
# PNG, the software centres' description of the training program, manual
# pages of the programs that take arguments, and the package's documents.
set(_vocaris_package_src ${CMAKE_SOURCE_DIR}/setup/package)
set(_vocaris_package_out ${CMAKE_BINARY_DIR}/package_files)
file(MAKE_DIRECTORY ${_vocaris_package_out})
file(GLOB _vocaris_desktop_files ${_vocaris_package_src}/applications/*.desktop)
install(FILES ${_vocaris_desktop_files} DESTINATION share/applications)
install(FILES ${_vocaris_package_src}/icons/vocaris.svg DESTINATION share/icons/hicolor/scalable/apps)
set(VOCARIS_ICON_SIZES 16 22 24 32 48 64 128 256)
find_program(VOCARIS_RSVG rsvg-convert)
set(_vocaris_package_made)
if(VOCARIS_RSVG)
  foreach(size IN LISTS VOCARIS_ICON_SIZES)
    set(png ${_vocaris_package_out}/icons/${size}/vocaris.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_vocaris_package_out}/icons/${size}
      COMMAND ${VOCARIS_RSVG} -w ${size} -h ${size} -o ${png} ${_vocaris_package_src}/icons/vocaris.svg
      DEPENDS ${_vocaris_package_src}/icons/vocaris.svg)
    list(APPEND _vocaris_package_made ${png})
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  message(WARNING "rsvg-convert not found (tools/install-deps.sh installs it): the package gets no PNG icons")
endif()
configure_file(${_vocaris_package_src}/fr.ormavel.Vocaris.metainfo.xml
  ${_vocaris_package_out}/fr.ormavel.Vocaris.metainfo.xml @ONLY)
install(FILES ${_vocaris_package_out}/fr.ormavel.Vocaris.metainfo.xml DESTINATION share/metainfo)
install(FILES ${_vocaris_package_src}/fr.ormavel.vocaris.policy DESTINATION share/polkit-1/actions)
# Compressed as Debian wants them: no name, no time stamp, best compression.
foreach(page Vocaris VocarExplorer ReportVocarExplorer Netstall)
  configure_file(${_vocaris_package_src}/man/${page}.1 ${_vocaris_package_out}/man/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${_vocaris_package_out}/man/${page}.1.gz
    COMMAND gzip -9nf -k ${_vocaris_package_out}/man/${page}.1
    DEPENDS ${_vocaris_package_out}/man/${page}.1)
  list(APPEND _vocaris_package_made ${_vocaris_package_out}/man/${page}.1.gz)
  install(FILES ${_vocaris_package_out}/man/${page}.1.gz DESTINATION share/man/man1)
endforeach()
configure_file(${_vocaris_package_src}/changelog ${_vocaris_package_out}/doc/changelog @ONLY)
add_custom_command(OUTPUT ${_vocaris_package_out}/doc/changelog.gz
  COMMAND gzip -9nf -k ${_vocaris_package_out}/doc/changelog
  DEPENDS ${_vocaris_package_out}/doc/changelog)
list(APPEND _vocaris_package_made ${_vocaris_package_out}/doc/changelog.gz)
install(FILES ${_vocaris_package_out}/doc/changelog.gz ${_vocaris_package_src}/copyright DESTINATION share/doc/vocaris)
add_custom_target(package_files ALL DEPENDS ${_vocaris_package_made})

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

# Everything the package holds, and nothing else: tools/package.sh builds
# this target alone (not the tests, the benchmarks or the fuzz replays).
add_custom_target(package_contents)
# So CPack's install step does not build everything first either.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
foreach(target IN LISTS _vocaris_installed ITEMS shipped_bases package_files interval_examples interval_quotations)
  if(TARGET ${target})
    add_dependencies(package_contents ${target})
  endif()
endforeach()

# The Debian package, named as the installer looks for it, made in
# build/package/ (tools/package.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vocaris)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The package's own version grows from build to build (9.8+git<commits>),
# worked out when cpack runs; the programs keep saying 9.8.
set(CPACK_VOCARIS_SOURCE_DIR ${CMAKE_SOURCE_DIR})
# The Debian packages of the libraries the programs use are worked out there
# too, from the programs and libraries alone.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/VocarisPackageProject.cmake)
set(_vocaris_elf_files)
foreach(target IN LISTS _vocaris_installed)
  string(APPEND _vocaris_elf_files "$<TARGET_FILE:${target}>\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/package_programs.txt CONTENT "${_vocaris_elf_files}")
set(CPACK_VOCARIS_PROGRAM_LIST ${CMAKE_BINARY_DIR}/package_programs.txt)
set(CPACK_PACKAGE_CONTACT "Ormavel <assistance@ormavel.fr>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "music training suite: ear training, reading and rhythm")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Pupils train intervals, melody dictation in one to four voices, intonation
and reading, and rhythm; every session is marked out of 20 and kept.
Teachers build curricula, follow the results and print attendance reports;
an administration program synchronises, backs up and restores the bases.
The help is in French and English.")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.ormavel.fr")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_DEBIAN_FILE_NAME Vocaris.deb)
set(CPACK_STRIP_FILES ON)
# dpkg-shlibdeps runs in cmake/VocarisPackageProject.cmake, not in CPack.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# The programs find their own libraries beside themselves.
set(CPACK_VOCARIS_PRIVATE_LIBRARIES ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
# The soundfont, the fonts and the notation glyphs are read at run time;
# groupadd and setfacl give the bases to the group of the suite's users;
# the administration's menu entry starts it through pkexec.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "timgm6mb-soundfont, fonts-liberation2, lilypond-fonts, libqt6sql6-sqlite, passwd, acl, pkexec | policykit-1")
# Pupils' names in their own letters, on screen and in the reports: the Noto
# set covers the scripts a school meets (Latin, Greek, Cyrillic, Arabic,
# Hebrew, Devanagari and the other Indic scripts, Thai...; Chinese, Japanese
# and Korean in the CJK one). Recommended, so apt brings them by default.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-noto-core, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/setup/package/postinst ${CMAKE_SOURCE_DIR}/setup/package/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
