# The network area's test support: the test server helper.
target_sources(krn_testsupport PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support/TestServer.cpp)
