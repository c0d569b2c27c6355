# The Debian package: `cpack -G DEB` in a build tree packs what `cmake --install` puts
# below /usr (the bundle, the desktop entry, the icons, the session-bus service, the polkit
# action, the copyright file and the changelog), its programs and libraries stripped.
# dpkg's triggers refresh the desktop database and the icon cache after the install, so
# the desktop finds the program's URL schemes and icon at once.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright DESTINATION share/doc/velmor)
# Debian wants the changelog compressed at gzip's highest level, with no name or time stamp.
execute_process(COMMAND gzip -9nc INPUT_FILE ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION share/doc/velmor)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmor)
set(CPACK_PACKAGE_VENDOR Velmor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop telephony client")
set(CPACK_PACKAGE_DESCRIPTION "Links telephone lines to the desktop: caller look-up and caller cards,\na dial window, colleagues' presence and call scripts.")
set(CPACK_PACKAGE_CONTACT "Velmor <packages@velmor.org>")
# The install scripts write paths into the desktop entry and the bus service: they must
# see the prefix the files will have, with the package's staging folder as DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# xz, on every core: Debian's archive takes no zstd data member.
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_THREADS 0)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
# dpkg-shlibdeps names the packages of the libraries the programs link; the list adds
# what is loaded at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, desktop-file-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "polkitd, xdg-utils, hicolor-icon-theme")
# The triggers name the folders whose watchers (desktop-file-utils, the icon-cache tools)
# refresh their caches.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
