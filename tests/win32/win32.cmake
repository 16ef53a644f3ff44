# Tests of the Windows build alone: the NetWare services through a real
# NWKBX.dll called by ordinal (the test's own, on a bindery file).
add_library(nwkbx_test_dll SHARED ${CMAKE_CURRENT_LIST_DIR}/nwkbx/nwkbx.c ${CMAKE_CURRENT_LIST_DIR}/nwkbx/nwkbx.def)
# The library finds it beside the test programs; its exports by the .def's
# ordinals, undecorated although __stdcall.
set_target_properties(nwkbx_test_dll PROPERTIES OUTPUT_NAME NWKBX PREFIX "" C_STANDARD 99
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_options(nwkbx_test_dll PRIVATE -static -Wl,--enable-stdcall-fixup)

add_executable(test_win32 ${CMAKE_CURRENT_LIST_DIR}/nwkbx_dll_test.cpp)
target_link_libraries(test_win32 PRIVATE zvkbx_static GTest::gtest_main)
target_include_directories(test_win32 PRIVATE ${PROJECT_SOURCE_DIR}/src)
set_target_properties(test_win32 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(test_win32 nwkbx_test_dll)
gtest_discover_tests(test_win32 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_MODE PRE_TEST
  DISCOVERY_TIMEOUT 60)
