# The configure-time check of the deployment addresses (plain http, demo key).
add_test(NAME Settings.PlainHttpAndDemoKeyAreBuildDecisions
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/settings-check.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(Settings.PlainHttpAndDemoKeyAreBuildDecisions PROPERTIES LABELS unit)
