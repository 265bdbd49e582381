# Install rules and the Debian package. Only the program and its manual page
# are installed; the tests, benchmarks and fuzz targets stay in the build tree.
include(GNUInstallDirs)

install(TARGETS qv7734 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian ships manual pages gzipped; -n keeps the file free of a time stamp
# so that two builds of the same page give the same package.
find_program(QV_GZIP gzip REQUIRED)
set(QV_MANPAGE ${CMAKE_CURRENT_SOURCE_DIR}/docs/qv7734.1)
set(QV_MANPAGE_GZ ${CMAKE_CURRENT_BINARY_DIR}/qv7734.1.gz)
add_custom_command(OUTPUT ${QV_MANPAGE_GZ}
    COMMAND ${QV_GZIP} -9 -n -c ${QV_MANPAGE} > ${QV_MANPAGE_GZ}
    DEPENDS ${QV_MANPAGE}
    COMMENT "Compressing the manual page"
    VERBATIM)
add_custom_target(qv7734_manpage ALL DEPENDS ${QV_MANPAGE_GZ})
install(FILES ${QV_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qv7734)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "qv7734 maintainers <maintainers@users.noreply.c-seed-3109b3e3.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack puts the summary first and indents each line of this under it.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "A full-screen terminal program that watches and programs a QV7734"
    "digital thermostat part attached through a port adapter to a PC parallel"
    "port. It shows the temperature, the TH/TL set points and the"
    "configuration flags, and lets the user change them, start and stop"
    "conversions and switch the part into stand-alone thermostat mode."
    "A simulated adapter and part let it run with no hardware.")
include(CPack)
