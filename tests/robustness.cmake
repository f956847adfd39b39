# Fault injection: the real launcher (and its web view) under its own X
# server against test servers, so the tests carry the gui and webkit labels
# (the sanitizer pass skips webkit).
file(GLOB _robustness_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/robustness/*.cpp)
add_executable(krn_robustness_tests ${_robustness_src} $<TARGET_OBJECTS:krn_resources>)
target_link_libraries(krn_robustness_tests PRIVATE krn_testsupport krn_ui GTest::gtest_main)
krn_warnings(krn_robustness_tests)
add_dependencies(krn_robustness_tests KRNLaunch krn_demo_game)
target_compile_definitions(krn_robustness_tests PRIVATE KRN_DEMO_GAME_EXE="$<TARGET_FILE:krn_demo_game>")
gtest_discover_tests(krn_robustness_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
krn_label_discovered_tests(krn_robustness_tests e2e gui webkit)
