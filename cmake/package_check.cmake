# Read by cpack before it packs anything: a package names who maintains it.
if(NOT CPACK_PACKAGE_CONTACT)
    message(NOTICE "No maintainer address for the package: set DEBEMAIL (or QV_MAINTAINER=\"Name <address>\") and run make package again")
    message(FATAL_ERROR "no maintainer address")
endif()
