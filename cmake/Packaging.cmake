# Install rules and the Debian package. Only the two programs, their manual
# pages, the companion's bash completion, the copyright file, the changelog
# and the example service unit of serve are installed; the tests, benchmarks and
# fuzz targets stay in the build tree.
include(GNUInstallDirs)

install(TARGETS qv7734 qv7734ctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compiler's notes in .comment serve no one who runs the programs;
# Debian's packages drop them as they strip (dh_strip does the same).
foreach(program qv7734 qv7734ctl)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" COMMAND_ERROR_IS_FATAL ANY)")
endforeach()

# Who packs the package maintains it: DEBFULLNAME and DEBEMAIL, as Debian's
# own tools read them, else the address this checkout commits with. A
# machine with neither still builds, tests and installs; only the package
# asks for the address (cmake/package_check.cmake), and it is looked for
# again at each configuration until found.
if(NOT QV_MAINTAINER)
    set(qv_name "$ENV{DEBFULLNAME}")
    if(NOT qv_name)
        set(qv_name "qv7734 maintainers")
    endif()
    set(qv_mail "$ENV{DEBEMAIL}")
    if(NOT qv_mail)
        execute_process(COMMAND git config user.email WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
            OUTPUT_VARIABLE qv_mail OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(qv_mail)
        set(QV_MAINTAINER "${qv_name} <${qv_mail}>" CACHE STRING "The package's Maintainer field: Name <address>" FORCE)
    else()
        unset(QV_MAINTAINER CACHE)
        message(STATUS "No maintainer address (DEBEMAIL, or git config user.email): make package will ask for one")
    endif()
endif()
# The changelog is installed with the programs too; without an address its
# entry is signed with the name alone.
if(QV_MAINTAINER)
    set(QV_CHANGELOG_SIGNER "${QV_MAINTAINER}")
else()
    set(QV_CHANGELOG_SIGNER "${qv_name}")
endif()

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
# A native package's changelog, gzipped as the manual pages are; its entries
# are signed by the package's maintainer.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    COMMAND ${QV_GZIP} -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog > ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
add_custom_target(qv7734_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# An example, as Debian ships them: the administrator copies it into /etc.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/qv7734ctl-serve.service
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qv7734)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${QV_MAINTAINER}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/package_check.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build packs for the board's architecture.
if(QV_DEB_ARCH)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QV_DEB_ARCH})
endif()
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
