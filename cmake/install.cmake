# What `cmake --install` puts where, and the Debian package CPack makes of it.
# The program finds its data as share/drellvane beside its own bin folder, so the tree can be
# moved, unpacked under DESTDIR or installed by the package, and still find its files.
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

install(TARGETS drellvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The data files mkdata made, without its stamp.
install(DIRECTORY ${DRELL_DATA_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/drellvane
        PATTERN ".mkdata-stamp" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/dist/drellvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(n ${DRELL_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/drellvane-${n}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${n}x${n}/apps RENAME drellvane.png)
endforeach()
install(FILES ${DRELL_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/COMPATIBILITY.md
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/drellvane)

# cpack -G DEB in the build folder: drellvane_<version>_<arch>.deb. The dependencies are
# what the program links, found by dpkg-shlibdeps (the SDL2 runtime, the C++ runtime, libc).
set(CPACK_PACKAGE_NAME drellvane)
set(CPACK_PACKAGE_VENDOR "Drellvane")
set(CPACK_PACKAGE_CONTACT "Drellvane maintainers <drellvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "space combat for up to sixteen starships")
set(CPACK_PACKAGE_DESCRIPTION
    "A DOS arcade game of space combat rebuilt as a native program: fly alone against computer ships, two on one keyboard, two over a serial cable or modem line, or up to sixteen over a network, in a window with sound and music.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY drellvane)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/drellvane")
set(CPACK_GENERATOR DEB)
include(CPack)
