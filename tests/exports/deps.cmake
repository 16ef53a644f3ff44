# The export test loads libzvkbx.so itself.
target_link_libraries(test_exports PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(test_exports zvkbx)
target_compile_definitions(test_exports PRIVATE ZVKBX_ORDINALS="${CMAKE_CURRENT_LIST_DIR}/ordinals.txt")
target_compile_definitions(test_exports PRIVATE ZVKBX_PROJECT_VERSION="${PROJECT_VERSION}")
