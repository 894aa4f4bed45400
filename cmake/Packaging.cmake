# Installation and the Debian package. Installed, the programs sit in bin/, the browser module in
# a private library folder and the fallback page in a private data folder; the desktop entry,
# the icon and the AppStream metadata go where the desktop looks for them. The user's files
# (favorites.db, the dead-link file) are never installed: the program makes them at run time.

set(QV_APP_ID org.quorvane.Quorvane)

install(TARGETS quorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET quorvane-cli)
  install(TARGETS quorvane-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET quorvane-browser)
  install(TARGETS quorvane-browser LIBRARY DESTINATION ${QV_INSTALL_PKGLIBDIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/src/browser/default/index.html ${CMAKE_SOURCE_DIR}/src/browser/default/index_en.html
        DESTINATION ${QV_INSTALL_PKGDATADIR}/default)

install(FILES ${CMAKE_SOURCE_DIR}/dist/linux/${QV_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/dist/linux/${QV_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/dist/linux/${QV_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual pages and the Debian changelog, compressed as Debian keeps them (gzip -9, no name
# or time stamp in the header, so that the package builds the same every time); the copyright
# file in Debian's machine-readable form.
find_program(QV_GZIP gzip REQUIRED)
set(qv_gzipped)
foreach(source man/quorvane.1 man/quorvane-cli.1 dist/debian/changelog)
  get_filename_component(name ${source} NAME)
  if(name STREQUAL "changelog")
    set(name changelog.Debian)
  endif()
  set(out ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${QV_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/${source} > ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
  list(APPEND qv_gzipped ${out})
endforeach()
add_custom_target(qv_packaging_docs ALL DEPENDS ${qv_gzipped})
install(FILES ${CMAKE_BINARY_DIR}/packaging/quorvane.1.gz ${CMAKE_BINARY_DIR}/packaging/quorvane-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz ${CMAKE_SOURCE_DIR}/dist/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvane)
install(FILES ${CMAKE_SOURCE_DIR}/dist/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME quorvane)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "Quorvane developers")
set(CPACK_PACKAGE_CONTACT "Quorvane developers <developers@quorvane.org>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorvane.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find and remove dead links in exported browser bookmarks")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvane loads a browser's bookmark export (Netscape bookmark HTML), offers\n"
    "duplicate links for deletion, checks every link over HTTP and HTTPS, directly\n"
    "or through a proxy, removes the dead links into a bookmark file of their own\n"
    "and saves the cleaned bookmarks.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the libraries every installed program and module links; Qt's platform
# plugins and the SVG icon engine that draws the window's icon are loaded at run time, so they
# are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
# No ldconfig calls in the package's scripts: see the script.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebNoLdconfig.cmake)
include(CPack)
