# The flags Debian builds its own packages with, every hardening feature on
# (dpkg-buildflags, hardening=+all), for the architecture the build is for:
# a cross build names it in QV_DEB_ARCH (its toolchain file does).
find_program(QV_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT QV_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "QV_HARDEN needs dpkg-buildflags: install dpkg-dev")
endif()
set(qv_buildflags_env DEB_BUILD_MAINT_OPTIONS=hardening=+all)
if(QV_DEB_ARCH)
    list(APPEND qv_buildflags_env DEB_HOST_ARCH=${QV_DEB_ARCH})
endif()

function(qv_buildflags kind out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${qv_buildflags_env} ${QV_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

qv_buildflags(CPPFLAGS qv_cppflags)
qv_buildflags(CXXFLAGS qv_cxxflags)
qv_buildflags(LDFLAGS qv_ldflags)
add_compile_options(${qv_cppflags} ${qv_cxxflags})
add_link_options(${qv_ldflags})
message(STATUS "Hardened with dpkg-buildflags: ${qv_cppflags} ${qv_cxxflags} ${qv_ldflags}")
