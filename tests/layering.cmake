# The product's folders include each other without a loop; the layers' link
# arrows are held by the targets themselves (see docs/architecture.md).
add_test(NAME Layering.NoIncludeCycleBetweenFolders
    COMMAND python3 ${PROJECT_SOURCE_DIR}/tools/include-graph.py ${PROJECT_SOURCE_DIR})
set_tests_properties(Layering.NoIncludeCycleBetweenFolders PROPERTIES LABELS unit)
# The header check itself: an outside header planted outside its layer fails it.
add_test(NAME Layering.PlantedOutsideHeaderFailsTheCheck
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/layering-planted.py ${PROJECT_SOURCE_DIR})
set_tests_properties(Layering.PlantedOutsideHeaderFailsTheCheck PROPERTIES LABELS unit)
