# Cross-building for a board (a Raspberry Pi: arm64 or armhf) on Debian with
# the packages scripts/cross-deps installs:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/cross.cmake -DQV_DEB_ARCH=armhf \
#         -DQV_CROSS_PREFIX=cross/armhf ...
# The architecture's libraries are the machine's Multi-Arch ones, and those
# in QV_CROSS_PREFIX that could not be installed beside the machine's own.
# What is built runs under qemu-user (the tests through ctest).
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QV_DEB_ARCH QV_CROSS_PREFIX)
if(NOT QV_DEB_ARCH)
    message(FATAL_ERROR "cmake/cross.cmake: name the board's Debian architecture, -DQV_DEB_ARCH=arm64 or armhf")
endif()

if(QV_CROSS_PREFIX AND NOT IS_ABSOLUTE "${QV_CROSS_PREFIX}")
    message(FATAL_ERROR "cmake/cross.cmake: QV_CROSS_PREFIX must be an absolute path: ${QV_CROSS_PREFIX}")
endif()

function(qv_deb_arch variable out)
    execute_process(COMMAND dpkg-architecture -a ${QV_DEB_ARCH} -q ${variable}
        OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cmake/cross.cmake: dpkg-architecture knows no architecture ${QV_DEB_ARCH}")
    endif()
    set(${out} ${value} PARENT_SCOPE)
endfunction()
qv_deb_arch(DEB_HOST_GNU_TYPE qv_gnu_type)
qv_deb_arch(DEB_HOST_MULTIARCH qv_triplet)
qv_deb_arch(DEB_HOST_GNU_CPU qv_cpu)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${qv_cpu})
set(CMAKE_C_COMPILER ${qv_gnu_type}-gcc)
set(CMAKE_CXX_COMPILER ${qv_gnu_type}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${qv_triplet})
# Without -L: qemu then finds the board's loader and libraries where
# Multi-Arch put them (and a death test's child does not hang).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${qv_cpu}-static)

set(CMAKE_FIND_ROOT_PATH ${QV_CROSS_PREFIX} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks at the board's .pc files only; PKG_CONFIG_PATH still
# comes first.
set(qv_pc_dirs /usr/lib/${qv_triplet}/pkgconfig /usr/share/pkgconfig)
if(QV_CROSS_PREFIX)
    list(PREPEND qv_pc_dirs ${QV_CROSS_PREFIX}/usr/lib/${qv_triplet}/pkgconfig)
endif()
string(REPLACE ";" ":" qv_pc_dirs "${qv_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${qv_pc_dirs}")
