# The page view's tests drive the real WebKit view under their own Xvfb, so they
# live in their own program with the label "webkit" (skipped by the sanitizer
# pass). The end-to-end tests run the launcher and its page, so they carry
# that label too.
file(GLOB _web_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/*.cpp)
if(_web_src)
    add_executable(krn_web_tests ${_web_src} $<TARGET_OBJECTS:krn_resources>)
    target_link_libraries(krn_web_tests PRIVATE krn_testsupport GTest::gtest_main)
    krn_warnings(krn_web_tests)
    gtest_discover_tests(krn_web_tests DISCOVERY_TIMEOUT 60)
endif()

if(TARGET krn_e2e_tests)
    add_dependencies(krn_e2e_tests KRNLaunch krn_demo_game)
endif()

# Discovered tests exist only when ctest reads the discovery results, and a
# label list does not survive gtest_discover_tests' PROPERTIES; this script,
# read after them, sets the labels.
set(_label_script ${CMAKE_CURRENT_BINARY_DIR}/krn_webkit_labels.cmake)
file(WRITE ${_label_script}
    "foreach(_t IN LISTS krn_web_tests_TESTS)\n"
    "  set_tests_properties(\"\${_t}\" PROPERTIES LABELS \"integration;webkit\")\n"
    "endforeach()\n"
    "foreach(_t IN LISTS krn_e2e_tests_TESTS)\n"
    "  set_tests_properties(\"\${_t}\" PROPERTIES LABELS \"e2e;webkit\")\n"
    "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_label_script})
