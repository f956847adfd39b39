# Read by cpack: the package's dependencies as dpkg-shlibdeps computes them
# from KRN_SHLIBDEPS_FILES (the launcher and the archive engine it carries).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
# dpkg-shlibdeps reads debian/control from its working directory.
file(MAKE_DIRECTORY ${KRN_SHLIBDEPS_DIR}/debian)
file(WRITE ${KRN_SHLIBDEPS_DIR}/debian/control
    "Source: krnlaunch\n\nPackage: krnlaunch\nArchitecture: any\n")
set(_args)
foreach(f ${KRN_SHLIBDEPS_FILES})
    list(APPEND _args -e ${f})
endforeach()
execute_process(COMMAND dpkg-shlibdeps -O ${_args}
    WORKING_DIRECTORY ${KRN_SHLIBDEPS_DIR}
    OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0 OR NOT _out MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps failed: ${_err}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
