# The main window's tests: GUI tests that start the window driver (driver/)
# and a stand-in host window under their own X servers.
add_executable(krn_copydata_host ${PROJECT_SOURCE_DIR}/tools/copydata_host.cpp)
target_link_libraries(krn_copydata_host PRIVATE krn_platform_window)
krn_warnings(krn_copydata_host)

add_executable(krn_window_gui_tests ${CMAKE_CURRENT_SOURCE_DIR}/gtkwindow/WindowGuiTest.cpp
    $<TARGET_OBJECTS:krn_resources>)
target_link_libraries(krn_window_gui_tests PRIVATE krn_testsupport krn_ui GTest::gtest_main)
krn_warnings(krn_window_gui_tests)
add_dependencies(krn_window_gui_tests krn_window_driver krn_copydata_host KRNLaunch)
gtest_discover_tests(krn_window_gui_tests DISCOVERY_TIMEOUT 60)
# The dialog hosts the web view, so these carry the webkit label as well.
krn_label_discovered_tests(krn_window_gui_tests e2e gui webkit)
target_compile_definitions(krn_window_gui_tests PRIVATE
    KRN_WINDOW_DRIVER="$<TARGET_FILE:krn_window_driver>"
    KRN_COPYDATA_HOST="$<TARGET_FILE:krn_copydata_host>")
