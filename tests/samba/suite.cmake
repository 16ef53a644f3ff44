# The Samba suite runs against one smbd of its own, started and stopped by
# the program itself, so the program is one test rather than one test per
# case (each would start a server). Label "samba": ctest -L samba runs it
# alone. It needs smbd and impacket (Debian: samba, python3-impacket) and
# fails without them. impacket is a module of Debian's own interpreter.
set(ZVKBX_SAMBA_PYTHON /usr/bin/python3 CACHE FILEPATH "Python interpreter with impacket for the Samba tests")
file(GLOB ZVKBX_SAMBA_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(test_samba ${ZVKBX_SAMBA_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/../archive/archive_env.cpp)
target_link_libraries(test_samba PRIVATE zvkbx_test_support zvkbx_explode zvkbx_emi_writer zvkbx_users_writers GTest::gtest)
target_compile_definitions(test_samba PRIVATE ZVKBX_SAMBA_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}"
                                              ZVKBX_SAMBA_PYTHON="${ZVKBX_SAMBA_PYTHON}")
add_test(NAME Samba.Suite COMMAND test_samba)
set_tests_properties(Samba.Suite PROPERTIES LABELS samba TIMEOUT 300)
