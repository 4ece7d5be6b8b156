# The Debian package: everything the build installs, that is the window (tarnwick), the terminal
# front end (tarnwick-cli), the logger simulator (tarnwick-loggersim), their manual pages, the
# bash completion of tarnwick-cli, the desktop entry, the icons and the udev rule for the
# loggers' USB serial ports. Built with `cpack` in the build directory.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tarnwick")
set(CPACK_PACKAGE_VENDOR "Orvane Raduvavivov")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for Orvane Raduvavivov field data loggers")
# Debian shows the extended description as it stands, so it is broken into lines of under
# 80 characters here.
set(CPACK_PACKAGE_DESCRIPTION
    "Detects a data logger on an RS232 cable or its USB serial port, reads its model
and firmware version, and puts the firmware carried inside Tarnwick onto it
frame by frame. Comes with a window, a terminal front end for scripts and
headless stations, and a logger simulator for trying it out without a logger.")
set(CPACK_PACKAGE_CONTACT "Tarnwick developers <dev@tarnwick.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The Qt and C++ runtime libraries the programs link against, worked out from the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian ships its programs without debugging symbols.
set(CPACK_STRIP_FILES ON)

# What Debian asks of every package beside the programs: the changelog, compressed, and the
# copyright file in the machine-readable format, both in the package's doc folder. The newest
# changelog entry takes the project's version; when the version moves on, give it its own
# entry.
set(package_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
               ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in
               ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
tarnwick_install_gzipped(tarnwick_changelog ${package_doc_dir}
                         ${PROJECT_BINARY_DIR}/packaging/changelog)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright DESTINATION ${package_doc_dir})

include(CPack)
