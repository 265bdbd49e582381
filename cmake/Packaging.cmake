# Install rules and the Debian package. Only the two programs, their manual
# pages, the companion's bash completion, the copyright file and the
# example service unit of serve are installed; the tests, benchmarks and
# fuzz targets stay in the build tree.
include(GNUInstallDirs)

install(TARGETS qv7734 qv7734ctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian ships manual pages gzipped; -n keeps the file free of a time stamp
# so that two builds of the same page give the same package.
find_program(QV_GZIP gzip REQUIRED)
foreach(page qv7734 qv7734ctl)
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/docs/${page}.1)
    set(gz ${CMAKE_CURRENT_BINARY_DIR}/${page}.1.gz)
    add_custom_command(OUTPUT ${gz}
        COMMAND ${QV_GZIP} -9 -n -c ${source} > ${gz}
        DEPENDS ${source}
        COMMENT "Compressing the manual page ${page}.1"
        VERBATIM)
    add_custom_target(${page}_manpage ALL DEPENDS ${gz})
    install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qv7734ctl.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME qv7734ctl)
# Where Debian keeps a package's licence (the full GPL-2 is in common-licenses).
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/cmake/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# An example, as Debian ships them: the administrator copies it into /etc.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/qv7734ctl-serve.service
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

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
    "qv7734ctl reads, programs and logs the part from scripts on the same link."
    "A simulated adapter and part let both run with no hardware.")
include(CPack)
