# The Debian package: `cpack -G DEB` in a Release build gives
# krnlaunch_<version>_<arch>.deb with the launcher, its menu entry, icon and
# AppStream metadata (docs/package.md). The same files go into
# `cmake --install` prefixes.
include(GNUInstallDirs)

set(KRN_DESKTOP_ID com.kestrel52.Varnholm)
install(FILES ${PROJECT_SOURCE_DIR}/res/linux/${KRN_DESKTOP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Icon 160 is 256 x 256 pixels.
install(FILES ${PROJECT_SOURCE_DIR}/res/png/160.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
    RENAME ${KRN_DESKTOP_ID}.png)
install(FILES ${PROJECT_SOURCE_DIR}/res/linux/${KRN_DESKTOP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian wants the change log and the manual page compressed reproducibly
# (no name, no time).
set(_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
set(_manpage ${CMAKE_CURRENT_BINARY_DIR}/KRNLaunch.1.gz)
foreach(pair "changelog|${_changelog}" "KRNLaunch.1|${_manpage}")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 _source)
    list(GET pair 1 _output)
    add_custom_command(OUTPUT ${_output}
        COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/res/linux/${_source} > ${_output}
        DEPENDS ${PROJECT_SOURCE_DIR}/res/linux/${_source}
        COMMENT "Compressing ${_source}")
endforeach()
add_custom_target(krn_package_docs ALL DEPENDS ${_changelog} ${_manpage})
install(FILES ${_changelog} ${PROJECT_SOURCE_DIR}/res/linux/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/krnlaunch)
install(FILES ${_manpage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
# The player's files only: krn-publish (component publisher) stays out.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
set(CPACK_PACKAGE_NAME krnlaunch)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kestrel52")
set(CPACK_PACKAGE_CONTACT "KRNLaunch maintainers <maintainers@users.noreply.c-seed-9b2215a4.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "launcher of the online game Varnholm")
set(CPACK_PACKAGE_DESCRIPTION
    "Downloads and installs the game Varnholm with a progress bar, shows the\n"
    "publisher's login page and starts the game once the player has logged in.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": that section is for packages with programs in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# gio marks the desktop shortcut as trusted.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libglib2.0-bin")
# The dependencies come from dpkg-shlibdeps over the launcher and the archive
# engine it carries inside itself as bytes, which cpack's own scan of the
# package's files would miss (PackageDepends.cmake, run by cpack).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/PackageDependsFiles.cmake)
string(CONCAT _depends_files
    "set(KRN_SHLIBDEPS_FILES \"$<TARGET_FILE:KRNLaunch>\" \"$<TARGET_FILE:krn_engine>\")\n"
    "set(KRN_SHLIBDEPS_DIR \"${CMAKE_BINARY_DIR}/shlibdeps\")\n"
    "include(\"${PROJECT_SOURCE_DIR}/cmake/PackageDepends.cmake\")\n")
file(GENERATE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT "${_depends_files}")
include(CPack)
