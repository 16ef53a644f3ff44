# The Debian packages, unpacked into a scratch root, and a program built
# against them through pkg-config and through find_package. Packages are
# made by a native build without sanitizers: the 32-bit build on a 64-bit
# machine would take the dependencies of the 64-bit system, and a program
# built without the sanitizers cannot load a library built with them.
if(NOT CMAKE_CROSSCOMPILING AND NOT ZVKBX_SANITIZE AND NOT ZVKBX_FUZZ)
  add_test(NAME Package.DebianPackagesBuildAProgram
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package_test.sh ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_LIST_DIR}/consumer
            ${CMAKE_C_COMPILER} ${PROJECT_VERSION})
  set_tests_properties(Package.DebianPackagesBuildAProgram PROPERTIES TIMEOUT 300)
endif()
