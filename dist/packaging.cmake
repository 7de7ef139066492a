# The Debian package: cmake --build <release build> --target package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zentaro)
set(CPACK_PACKAGE_VENDOR Korvel)
set(CPACK_PACKAGE_CONTACT "Korvel <podpora@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monitoring and diagnostics of lift control cards")
set(CPACK_PACKAGE_HOMEPAGE_URL https://www.example.com/zentaro)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Zentaro receives the frames a lift control card streams on its serial
monitoring output, decodes them into the state of the lift, detects events
and rides and records everything to .mon files. A signal history chart, a
graphic model of the shaft and tables of events, rides and station statistics
show the live data or a loaded record. The user interface is in Czech.
.
The package also holds zentaro-cli, a command-line tool for record files.")
# dpkg-shlibdeps finds the libraries the programs link, not what Qt loads at
# run time: the SVG icon engine plugin for the pictures and the Czech Qt texts.
# The X11 platform plugin is part of libqt6gui6 and serves Wayland sessions
# through XWayland too; the native Wayland one (with Qt Quick) is optional.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
