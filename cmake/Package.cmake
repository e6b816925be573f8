# `make package`: a Debian package of an install under /usr, built with
# CPack from the same install rules as `make install`. The package script
# (packaging/build-deb.sh) configures a build with CMAKE_INSTALL_PREFIX=/usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tastra)
set(CPACK_PACKAGE_VENDOR "The Tastra developers")
set(CPACK_PACKAGE_CONTACT "The Tastra developers <maintainers@tastra.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure the keys, macros and lighting of RGB keyboards")
set(CPACK_PACKAGE_DESCRIPTION "Tastra configures RGB keyboards connected by USB cable, through a
wireless receiver or over Bluetooth: key remapping, macros, profiles,
lighting effects, per-key colours, music and screen lighting. It includes
tastractl, a command-line companion for scripts.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The packaging revision of this version (a Debian version "1.0.0-1").
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/tastra/tastra)
# Library dependencies are read from the binaries; the rest are programs the
# installed program starts or the fonts it draws with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is opened at run time (by tastra-http, for update checks), so shlibdeps
# cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, fonts-noto-cjk | fonts-dejavu-core, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zenity | kdialog, udev")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/postinst ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
