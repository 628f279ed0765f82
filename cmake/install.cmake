# What `cmake --install` puts on the system, and the Debian package built from it
# (`cmake --build build --target deb`, or `cpack -G DEB` in the build directory).
#
#   lib/pylon/pylon, lib/pylon/libpylon_app.so   the program and its library, side by side
#                                                (the program finds the library next to itself)
#   lib/pylon/libpylon_http.so                   the HTTP module the library opens when needed
#   lib/pylon/shell-integration/                 the scripts loaded into bash, zsh and fish
#   bin/pylon -> ../lib/pylon/pylon              on the PATH
#   share/applications/dev.pylon_term.pylon.desktop, share/metainfo/...metainfo.xml,
#   share/icons/hicolor/scalable/apps/dev.pylon_term.pylon.svg
#
# No installation marker is installed: such a copy is never replaced by the self-updater (the
# package manager owns its files).

set(PYLON_APP_ID dev.pylon_term.pylon)
set(PYLON_INSTALL_APPDIR lib/pylon)

install(TARGETS pylon pylon_app pylon_http
        RUNTIME DESTINATION ${PYLON_INSTALL_APPDIR}
        LIBRARY DESTINATION ${PYLON_INSTALL_APPDIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/shell-integration/ DESTINATION ${PYLON_INSTALL_APPDIR}/shell-integration)

set(bin_link ${PROJECT_BINARY_DIR}/install-links/pylon)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/install-links)
file(CREATE_LINK ../${PYLON_INSTALL_APPDIR}/pylon ${bin_link} SYMBOLIC)
install(FILES ${bin_link} DESTINATION bin)

string(TIMESTAMP PYLON_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${PROJECT_SOURCE_DIR}/assets/desktop/${PYLON_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/${PYLON_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/assets/desktop/${PYLON_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${PROJECT_BINARY_DIR}/${PYLON_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/assets/pylon.svg DESTINATION share/icons/hicolor/scalable/apps
        RENAME ${PYLON_APP_ID}.svg)

# ---- Debian package ---------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pylon)
set(CPACK_PACKAGE_VERSION ${PYLON_VERSION})
set(CPACK_PACKAGE_VENDOR "${PYLON_AUTHOR}")
set(CPACK_PACKAGE_CONTACT "${PYLON_AUTHOR} <${PYLON_CONTACT_URL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fast, keyboard-first terminal with tabs and split panes")
set(CPACK_PACKAGE_DESCRIPTION "pylon is a desktop terminal for developers: tabs, split panes that come back on\nthe next start, its own fast terminal engine, saved SSH connections.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${PYLON_PRODUCT_URL}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # pylon_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
# The libraries the binaries link are found by dpkg-shlibdeps; what is loaded at run time is
# named here: fonts, and the libraries the updater opens when it first needs them (libarchive
# for extracting, libcrypto from libssl3 for signatures). Recommended: the programs a pane runs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libarchive13, libssl3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "openssh-client, fonts-noto-cjk, fonts-noto-color-emoji, libqt6svg6")
include(CPack)

add_custom_target(deb
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake -B ${PROJECT_BINARY_DIR}/deb
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  DEPENDS pylon pylon_app pylon_http
  COMMENT "Building the Debian package in ${PROJECT_BINARY_DIR}/deb")
