# The Windows build's package: cpack -G ZIP in the build folder gives
# zvkbx-VERSION-win32.zip with bin/zvkbxfwc.dll, lib/libzvkbxfwc.dll.a
# (the import library), lib/zvkbxfwc.def and include/zvkbx/*.h.
install(TARGETS zvkbx RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
install(FILES ${ZVKBX_DEF} DESTINATION lib)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zvkbx DESTINATION include FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/include/zvkbx/version.h DESTINATION include/zvkbx)

set(CPACK_PACKAGE_NAME zvkbx)
set(CPACK_PACKAGE_VENDOR "ZVKBXFWC")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Forwarding support library of the file-based LAN mail system")
set(CPACK_SYSTEM_NAME win32)
set(CPACK_GENERATOR ZIP)
# The DLL goes without its debugging sections.
set(CPACK_STRIP_FILES ON)
include(CPack)
