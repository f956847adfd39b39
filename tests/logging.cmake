# The launcher-run test of the log needs the launcher itself.
if(TARGET krn_integration_tests)
    add_dependencies(krn_integration_tests KRNLaunch)
endif()
