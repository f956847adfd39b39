# The product's folders, and its files, include each other without a loop;
# the layers' link arrows are held by the targets themselves (see
# docs/architecture.md).
add_test(NAME Layering.NoIncludeCycleBetweenFoldersOrFiles
    COMMAND python3 ${PROJECT_SOURCE_DIR}/tools/include-graph.py ${PROJECT_SOURCE_DIR})
set_tests_properties(Layering.NoIncludeCycleBetweenFoldersOrFiles PROPERTIES LABELS unit)
# The check itself: an outside header planted outside its layer fails it, and
# so does a loop planted between files.
add_test(NAME Layering.PlantedHeaderOrLoopFailsTheCheck
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/layering-planted.py ${PROJECT_SOURCE_DIR})
set_tests_properties(Layering.PlantedHeaderOrLoopFailsTheCheck PROPERTIES LABELS unit)
