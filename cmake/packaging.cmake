# Installation into the GNU folders (GNUInstallDirs: with the prefix /usr
# the library goes to the multiarch folder), zvkbx.pc, the CMake package
# zvkbx (find_package(zvkbx) gives zvkbx::zvkbx) and Debian packages through
# CPack: libzvkbx1 (the shared library), libzvkbx-dev (headers, pkg-config
# file, CMake package) and zvkbx (the tool and its manual page).
include(CMakePackageConfigHelpers)

set(ZVKBX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zvkbx)

set_target_properties(zvkbx PROPERTIES EXPORT_NAME zvkbx)
install(TARGETS zvkbx EXPORT zvkbxTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zvkbx DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/include/zvkbx/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zvkbx
  COMPONENT development)
install(EXPORT zvkbxTargets NAMESPACE zvkbx:: DESTINATION ${ZVKBX_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zvkbxConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zvkbxConfig.cmake INSTALL_DESTINATION ${ZVKBX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zvkbxConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zvkbxConfig.cmake ${PROJECT_BINARY_DIR}/zvkbxConfigVersion.cmake
  DESTINATION ${ZVKBX_CMAKE_DIR} COMPONENT development)

# zvkbx.pc finds its prefix from its own folder, so that it holds under any
# prefix: the one configured, the packages' /usr, or an unpacked copy.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(ZVKBX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(ZVKBX_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(ZVKBX_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH ZVKBX_PC_UP /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
  string(REGEX REPLACE "/$" "" ZVKBX_PC_UP "${ZVKBX_PC_UP}")
  set(ZVKBX_PC_PREFIX "\${pcfiledir}/${ZVKBX_PC_UP}")
  set(ZVKBX_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(ZVKBX_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/zvkbx.pc.in ${PROJECT_BINARY_DIR}/zvkbx.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zvkbx.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

install(TARGETS zvkbx_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
if(EXISTS ${PROJECT_SOURCE_DIR}/tools/zvkbx/zvkbx.1)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/zvkbx/zvkbx.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
endif()

# Debian packages: cpack -G DEB in the build folder (configure with
# -DCMAKE_INSTALL_PREFIX=/usr for the multiarch library folder).
set(CPACK_PACKAGE_NAME zvkbx)
set(CPACK_PACKAGE_VENDOR "ZVKBXFWC")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Forwarding support library of the file-based LAN mail system")
set(CPACK_PACKAGE_CONTACT "ZVKBXFWC developers <zvkbx@localhost>")
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development tool)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libzvkbx${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libzvkbx-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libzvkbx${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME zvkbx)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION mail)
# The library's package carries a shlibs file, so that packages built
# against it depend on it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "ZVKBXFWC shared library")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "ZVKBXFWC headers, pkg-config file and CMake package")
set(CPACK_COMPONENT_TOOL_DESCRIPTION "zvkbx, the administrator's tool of ZVKBXFWC")
include(CPack)
