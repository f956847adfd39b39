# The page view's tests drive the real WebKit view under their own Xvfb, so they
# live in their own program with the label "webkit" (skipped by the sanitizer
# pass). The end-to-end tests run the launcher and its page, so they carry
# that label too.
file(GLOB _web_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/*.cpp)
if(_web_src)
    add_executable(krn_web_tests ${_web_src} $<TARGET_OBJECTS:krn_resources>)
    target_link_libraries(krn_web_tests PRIVATE krn_testsupport krn_ui GTest::gtest_main)
    krn_warnings(krn_web_tests)
    gtest_discover_tests(krn_web_tests DISCOVERY_TIMEOUT 60)
endif()

if(TARGET krn_e2e_tests)
    add_dependencies(krn_e2e_tests KRNLaunch krn_demo_game)
endif()

krn_label_discovered_tests(krn_web_tests integration webkit)
if(TARGET krn_e2e_tests)
    krn_label_discovered_tests(krn_e2e_tests e2e webkit)
endif()
