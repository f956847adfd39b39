# The configure-time check of the deployment addresses (plain http, demo key).
add_test(NAME Settings.PlainHttpAndDemoKeyAreBuildDecisions
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/settings-check.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(Settings.PlainHttpAndDemoKeyAreBuildDecisions PROPERTIES LABELS unit)

# The transfer tests compare results with libcurl's own codes.
if(TARGET krn_integration_tests)
    target_link_libraries(krn_integration_tests PRIVATE CURL::libcurl)
endif()
