# The peer scripts live beside the tests.
target_compile_definitions(test_mime PRIVATE ZVKBX_MIME_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")
