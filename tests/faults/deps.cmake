# The table of writers holds the archive's writers, checked with the archive
# tests' reader of volumes, and the tool's writers of the user registry.
target_sources(test_faults PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../archive/archive_env.cpp)
target_link_libraries(test_faults PRIVATE zvkbx_explode zvkbx_users_writers)
