# The Debian package (cpack -G DEB, run by scripts/package): everything the
# install rules of packaging/linux put in place, under /usr.
set (CPACK_PACKAGE_NAME "reflashor")
set (CPACK_PACKAGE_VENDOR "Ostrel")
set (CPACK_PACKAGE_CONTACT "Ostrel <support@ostrel.example>")
set (CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware updater for the M-Deck")
set (CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set (CPACK_STRIP_FILES ON)

set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_SECTION "sound")
set (CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set (CPACK_DEBIAN_PACKAGE_HOMEPAGE "${REFLASHOR_HOME_URL}")
# The summary above is the synopsis; this is the extended description.
set (CPACK_DEBIAN_PACKAGE_DESCRIPTION "Reflashor updates the firmware of the M-Deck, a USB audio product: it sends
the firmware built into the program, or a SysEx firmware file named on the
command line, and shows the progress until the product can be switched off
and on. A udev rule lets the user at the seat reach the M-Deck without root.
reflashor-cli does the same from the command line, without a display.")

# The libraries the binary links are found by dpkg-shlibdeps. JUCE opens the
# X11 libraries with dlopen at run time, where dpkg-shlibdeps cannot see them,
# so those are named here. Any font shows the texts; the app is tried with DejaVu.
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set (CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrender1, libxrandr2")
set (CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")

set (CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${REFLASHOR_MAINTAINER_SCRIPTS})
set (CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include (CPack)
