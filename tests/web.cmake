# The page view's tests drive the real WebKit view under their own Xvfb, so they
# live in their own program with the label "webkit" (skipped by the sanitizer
# pass). The end-to-end tests run the launcher and its page, so they carry
# that label too.
file(GLOB _web_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/*.cpp)
if(_web_src)
    add_executable(krn_web_tests ${_web_src} $<TARGET_OBJECTS:krn_resources>)
    target_link_libraries(krn_web_tests PRIVATE krn_testsupport GTest::gtest_main)
    krn_warnings(krn_web_tests)
    gtest_discover_tests(krn_web_tests
        PROPERTIES LABELS "integration;webkit"
        DISCOVERY_TIMEOUT 60)
endif()

if(TARGET krn_e2e_tests)
    # Runs after the discovered tests are defined and adds the label to each.
    set(_label_script ${CMAKE_CURRENT_BINARY_DIR}/krn_e2e_webkit_label.cmake)
    file(WRITE ${_label_script}
        "foreach(_t IN LISTS krn_e2e_tests_TESTS)\n"
        "  set_tests_properties(\"\${_t}\" PROPERTIES LABELS \"e2e;webkit\")\n"
        "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_label_script})
endif()
