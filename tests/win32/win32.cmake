# Tests of the Windows build alone: the NetWare services through a real
# NWKBX.dll called by ordinal (the test's own, on a bindery file).
add_library(nwkbx_test_dll SHARED ${CMAKE_CURRENT_LIST_DIR}/nwkbx/nwkbx.c ${CMAKE_CURRENT_LIST_DIR}/nwkbx/nwkbx.def)
# The library finds it beside the test programs; its exports by the .def's
# ordinals, undecorated although __stdcall.
set_target_properties(nwkbx_test_dll PROPERTIES OUTPUT_NAME NWKBX PREFIX "" C_STANDARD 99
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_options(nwkbx_test_dll PRIVATE -static -Wl,--enable-stdcall-fixup)

add_executable(test_win32 ${CMAKE_CURRENT_LIST_DIR}/nwkbx_dll_test.cpp)
target_link_libraries(test_win32 PRIVATE zvkbx_static zvkbx_test_support GTest::gtest_main)
target_include_directories(test_win32 PRIVATE ${PROJECT_SOURCE_DIR}/src)
set_target_properties(test_win32 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(test_win32 nwkbx_test_dll)
gtest_discover_tests(test_win32 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_MODE PRE_TEST
  DISCOVERY_TIMEOUT 60)

# The test suite under Wine: the test support in its Windows form (scratch
# folders, the drive map over the host call table, child processes by
# CreateProcess) and the subsystems' test programs that run here. What is
# about POSIX itself (the POSIX host calls hooked by hand, the fault table's
# POSIX errors, the Linux tool) stays out; ZVKBX_POSIX_ONLY_TESTS names the
# test files left out and why.
set(ZVKBX_WIN32_SUPPORT test_env.cpp trace_capture.cpp processes_win32.cpp win32_drive_map.cpp fault_injection.cpp
    fault_injection_win32.cpp)
list(TRANSFORM ZVKBX_WIN32_SUPPORT PREPEND ${PROJECT_SOURCE_DIR}/tests/support/)
add_library(zvkbx_test_support STATIC ${ZVKBX_WIN32_SUPPORT})
target_link_libraries(zvkbx_test_support PUBLIC zvkbx_static GTest::gtest)
target_include_directories(zvkbx_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests)

# The other process of the lock tests.
add_executable(zvtest_lock_holder ${CMAKE_CURRENT_LIST_DIR}/lock_holder.cpp)
target_link_libraries(zvtest_lock_holder PRIVATE zvkbx_test_support)
set_target_properties(zvtest_lock_holder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

# The tool's decoder, through which the tests read archives (the tool
# itself stays a Linux program).
set(tool_dir ${PROJECT_SOURCE_DIR}/tools/zvkbx)
add_library(zvkbx_explode STATIC ${tool_dir}/archive/explode.cpp)
target_include_directories(zvkbx_explode PUBLIC ${tool_dir})
target_link_libraries(zvkbx_explode PUBLIC zvkbx_static)
# The tool's writers of the registry, the address directories and the EMI
# file, with which the tests provision their post offices (the library and
# the standard library only).
add_library(zvkbx_users_writers STATIC ${tool_dir}/writers/registry_writer.cpp ${tool_dir}/writers/directory_writer.cpp
            ${tool_dir}/writers/whole_files.cpp ${tool_dir}/writers/shared_files.cpp)
target_include_directories(zvkbx_users_writers PUBLIC ${tool_dir})
target_link_libraries(zvkbx_users_writers PUBLIC zvkbx_static)
add_library(zvkbx_emi_writer STATIC ${tool_dir}/writers/emi_writer.cpp)
target_link_libraries(zvkbx_emi_writer PUBLIC zvkbx_users_writers)

# Test files about POSIX itself, or about the Linux tool, by subsystem.
set(ZVKBX_POSIX_ONLY_TESTS
    faults/killed_writers_test.cpp  # writers killed with SIGKILL in the middle of a write
    faults/tool_rows.cpp            # the Linux tool's writers
    consign/tool_test.cpp           # the Linux tool
    archive/archive_tool_test.cpp   # the Linux tool
    archive/implode_peer_test.cpp   # the peers of the format: libdynamite and node-pkware, Linux programs
    archive/explode_test.cpp        # the Linux tool's decoder as a program
    archive/archive_tool_library_test.cpp  # the Linux tool
    archive/volume_image.cpp        # the volumes of the tool's tests
    archive/archiving_test.cpp      # hooks the POSIX host calls by hand (folder listing, writes)
    archive/archive_volume_test.cpp # appenders forked and killed with SIGKILL
    config/sample_tool_test.cpp     # the Linux tool
    config/tool_test.cpp            # the Linux tool
    config/tool_folders_test.cpp    # the Linux tool
    config/tool_keys_test.cpp       # the Linux tool
    config/tool_turns_test.cpp      # the Linux tool
    config/tool_writes_test.cpp     # the Linux tool
    users/tool_test.cpp             # the Linux tool
    mime/tool_test.cpp              # the Linux tool
    mime/python_peer_test.cpp       # Python's email parser, a Linux program, as the peer
    frame/logo_test.cpp             # libtiff is the peer, without a Windows build here
    frame/tool_path_commands_test.cpp  # the Linux tool
    codedfile/tool_test.cpp         # the Linux tool
    delivery/tool_test.cpp          # the Linux tool
    platform/drive_map_test.cpp     # the POSIX drive map (Windows takes paths as the host's own)
    platform/lower_case_test.cpp    # the POSIX drive map's lower-case drives
    platform/names_as_given_test.cpp  # the POSIX letter-case walk of a path
    platform/links_test.cpp         # symbolic links, openat2 and the POSIX path resolver beneath a drive
    platform/folder_snapshot_test.cpp  # the POSIX folder listings of the letter-case walk
    platform/handle_positions_test.cpp # the POSIX layer's positions of its descriptors, counted by lseek
)
set(ZVKBX_WIN32_TEST_SUBSYSTEMS changelog faults consign archive
    config users mime frame exports codedfile delivery platform)
foreach(sub IN LISTS ZVKBX_WIN32_TEST_SUBSYSTEMS)
  file(GLOB sub_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${sub}/*.cpp)
  foreach(posix_only IN LISTS ZVKBX_POSIX_ONLY_TESTS)
    list(REMOVE_ITEM sub_sources ${PROJECT_SOURCE_DIR}/tests/${posix_only})
  endforeach()
  add_executable(test_${sub} ${sub_sources})
  target_link_libraries(test_${sub} PRIVATE zvkbx_test_support GTest::gtest_main)
  set_target_properties(test_${sub} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  add_dependencies(test_${sub} zvtest_lock_holder nwkbx_test_dll)
  # The tests of many processes at once run alone: under Wine every lock
  # attempt is a round trip to the prefix's server, and the load of other
  # tests would eat the writers' attempt budgets.
  gtest_discover_tests(test_${sub} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60 TEST_FILTER "-*Processes*" PROPERTIES LABELS win32)
  gtest_discover_tests(test_${sub} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60 TEST_FILTER "*Processes*" PROPERTIES LABELS win32 RUN_SERIAL TRUE)
endforeach()
# What the subsystems' programs need besides the support (their deps.cmake
# name the Linux peers).
target_sources(test_faults PRIVATE ${PROJECT_SOURCE_DIR}/tests/archive/archive_env.cpp)
target_link_libraries(test_faults PRIVATE zvkbx_explode)
target_link_libraries(test_archive PRIVATE zvkbx_explode)
target_compile_definitions(test_archive PRIVATE ZVKBX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_sources(test_archive PRIVATE ${PROJECT_SOURCE_DIR}/tests/mime/mime_fixtures.cpp)
target_include_directories(test_archive PRIVATE ${PROJECT_SOURCE_DIR}/tests/mime)
target_link_libraries(test_config PRIVATE zvkbx_emi_writer)
target_link_libraries(test_users PRIVATE zvkbx_users_writers)
# zlib is the CRC-32's peer (libz-mingw-w64-dev, linked in); the export
# tests load the DLL itself; the DES peer is the system's CryptoAPI.
target_link_libraries(test_frame PRIVATE z)
add_dependencies(test_exports zvkbx)
target_compile_definitions(test_exports PRIVATE ZVKBX_ORDINALS="${PROJECT_SOURCE_DIR}/tests/exports/ordinals.txt"
  ZVKBX_PROJECT_VERSION="${PROJECT_VERSION}" ZVKBX_DLL="$<TARGET_FILE:zvkbx>")
target_link_libraries(test_codedfile PRIVATE advapi32)
