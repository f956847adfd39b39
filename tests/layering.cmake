add_test(NAME Layering.CoreHasNoPlatformCode
    COMMAND ${PROJECT_SOURCE_DIR}/tools/check-layering.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(Layering.CoreHasNoPlatformCode PROPERTIES LABELS unit)
