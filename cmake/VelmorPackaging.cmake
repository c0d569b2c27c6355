# The Debian package: `cpack -G DEB` in a build tree packs what `cmake --install` puts
# below /usr (the bundle, the desktop entry, the icons, the session-bus service, the polkit
# action). dpkg's triggers refresh the desktop database and the icon cache after the
# install, so the desktop finds the program's URL schemes and icon at once.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmor)
set(CPACK_PACKAGE_VENDOR Velmor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop telephony client")
set(CPACK_PACKAGE_DESCRIPTION "Links telephone lines to the desktop: caller look-up and caller cards, a dial window, colleagues' presence and call scripts.")
set(CPACK_PACKAGE_CONTACT "Velmor <packages@velmor.org>")
# The install scripts write paths into the desktop entry and the bus service: they must
# see the prefix the files will have, with the package's staging folder as DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# zstd (dpkg reads it since Debian 12) packs the bundle in a fraction of gzip's time.
set(CPACK_DEBIAN_COMPRESSION_TYPE zstd)
set(CPACK_THREADS 0)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6widgets6, libqt6dbus6, libqt6network6, libqt6uitools6, libqt6qml6, libqt6multimedia6, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, libldap-2.5-0, libavahi-client3, libsecret-1-0, libssl3, libxcb1, desktop-file-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "polkitd, xdg-utils, hicolor-icon-theme")
# The triggers name the folders whose watchers (desktop-file-utils, the icon-cache tools)
# refresh their caches.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A build with sanitizers needs their run-time libraries where it is installed.
if(VELMOR_SANITIZE)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libasan8, libubsan1")
endif()
include(CPack)
