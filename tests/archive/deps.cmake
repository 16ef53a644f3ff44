# The archive tests check the implode compressor and the tool's decoder
# against real decoders and encoders of the format: libdynamite (Debian) in
# process, node-pkware (npm, node_modules at the top of the tree) through
# tests/archive/pkware_peer.mjs.
# The peers run in the 64-bit build: libdynamite has no 32-bit copy that
# installs beside the 64-bit one, and the format they check does not depend
# on the word size (the 32-bit build still checks the compressor against
# the tool's decoder).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  find_library(DYNAMITE_LIBRARY dynamite REQUIRED)
  find_path(DYNAMITE_INCLUDE_DIR libdynamite.h REQUIRED)
  target_include_directories(test_archive PRIVATE ${DYNAMITE_INCLUDE_DIR})
  target_link_libraries(test_archive PRIVATE ${DYNAMITE_LIBRARY})
else()
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/implode_peer_test.cpp PROPERTIES HEADER_FILE_ONLY ON)
endif()
target_link_libraries(test_archive PRIVATE zvkbx_explode)
target_compile_definitions(test_archive PRIVATE ZVKBX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# The list node of the attached files keeps its binding offsets in a 32-bit
# build, as the consignment records do.
add_test(NAME ArchiveRecords.BindingOffsetsOn32Bit
  COMMAND ${CMAKE_C_COMPILER} -m32 -ffreestanding -std=c11 -Wall -Wextra -Werror -fsyntax-only
          -I${PROJECT_SOURCE_DIR}/include -include zvkbx/archive.h -x c /dev/null)
# The builders of .mst images, for consignments with Internet parts.
target_sources(test_archive PRIVATE ${PROJECT_SOURCE_DIR}/tests/mime/mime_fixtures.cpp)
target_include_directories(test_archive PRIVATE ${PROJECT_SOURCE_DIR}/tests/mime)
