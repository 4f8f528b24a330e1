# What `cmake --install` puts where, and the Debian package CPack makes of it.
# The program finds its data as share/drellvane (or share/games/drellvane) beside its own
# folder, so the tree can be moved, unpacked under DESTDIR or installed by the package, and
# still find its files.
include(GNUInstallDirs)

# The manual page, written by the program itself from the option table that prints --help.
set(DRELL_MANPAGE ${CMAKE_BINARY_DIR}/drellvane.6)
add_custom_command(
  OUTPUT ${DRELL_MANPAGE}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 sh -c "\"$1\" --manpage > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"" sh $<TARGET_FILE:drellvane> ${DRELL_MANPAGE}
  DEPENDS drellvane
  COMMENT "Writing the manual page"
  VERBATIM)
add_custom_target(drell_manpage ALL DEPENDS ${DRELL_MANPAGE})

# The Debian package's manual page and changelog, compressed as Debian wants them (-n: no
# name or time in the header, so a rebuild makes the same bytes).
set(DRELL_MANPAGE_GZ ${CMAKE_BINARY_DIR}/drellvane.6.gz)
set(DRELL_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${DRELL_MANPAGE_GZ}
  COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${DRELL_MANPAGE} ${DRELL_MANPAGE_GZ}
  DEPENDS ${DRELL_MANPAGE}
  VERBATIM)
add_custom_command(
  OUTPUT ${DRELL_CHANGELOG_GZ}
  COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${PROJECT_SOURCE_DIR}/dist/changelog ${DRELL_CHANGELOG_GZ}
  DEPENDS ${PROJECT_SOURCE_DIR}/dist/changelog
  VERBATIM)
add_custom_target(drell_package_files ALL DEPENDS ${DRELL_MANPAGE_GZ} ${DRELL_CHANGELOG_GZ})

# One set of files in two layouts. A plain install (`cmake --install`, any prefix) puts the
# program in PREFIX/bin and its data in PREFIX/share/drellvane. The Debian package follows
# Debian's rules for games: /usr/games and /usr/share/games/drellvane, the manual page
# compressed, the copyright and the changelog beside the documents; it is the component
# "debian", which a plain install leaves out. The program finds its data beside its own
# folder either way.
function(drell_install_layout component bindir datadir)
  set(only)
  if(component STREQUAL "debian")
    set(only EXCLUDE_FROM_ALL)
  endif()
  install(TARGETS drellvane RUNTIME DESTINATION ${bindir} COMPONENT ${component} ${only})
  # The data files mkdata made, without its stamp.
  install(DIRECTORY ${DRELL_DATA_DIR}/ DESTINATION ${datadir}/drellvane COMPONENT ${component} ${only}
          PATTERN ".mkdata-stamp" EXCLUDE)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/drellvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT ${component} ${only})
  foreach(n ${DRELL_ICON_SIZES})
    install(FILES ${CMAKE_BINARY_DIR}/icons/drellvane-${n}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${n}x${n}/apps RENAME drellvane.png
            COMPONENT ${component} ${only})
  endforeach()
  set(docs ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/COMPATIBILITY.md)
  if(component STREQUAL "debian")
    install(FILES ${DRELL_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT debian EXCLUDE_FROM_ALL)
    list(APPEND docs ${PROJECT_SOURCE_DIR}/dist/copyright ${DRELL_CHANGELOG_GZ})
  else()
    install(FILES ${DRELL_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT ${component})
  endif()
  install(FILES ${docs} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/drellvane COMPONENT ${component} ${only})
endfunction()
drell_install_layout(game ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DATADIR})
drell_install_layout(debian games ${CMAKE_INSTALL_DATADIR}/games)

# cpack -G DEB in the build folder: drellvane_<version>_<arch>.deb. The dependencies are
# what the program links, found by dpkg-shlibdeps (the SDL2 runtime, the C++ runtime, libc).
set(CPACK_PACKAGE_NAME drellvane)
set(CPACK_PACKAGE_VENDOR "Drellvane")
set(CPACK_PACKAGE_CONTACT "Drellvane maintainers <maintainers@drellvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "space combat for up to sixteen starships")
# Lines of at most 80 columns, as a package's long description has them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A DOS arcade game of space combat rebuilt as a native program: fly alone
against computer ships, two on one keyboard, two over a serial cable or a
modem line, or up to sixteen over a network, in a window with sound and
music. Ships turn, thrust and fire; each class has its own special system;
homeworlds are defended and lost.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY drellvane)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/drellvane")
set(CPACK_GENERATOR DEB)
# The package is the "debian" layout alone, as one package named drellvane.
set(CPACK_COMPONENTS_ALL debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
include(CPack)
