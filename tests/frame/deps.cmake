# Real peers of the frame's tests: libtiff decodes the logo raster, zlib
# checks the CRC-32.
find_package(TIFF REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(test_frame PRIVATE TIFF::TIFF ZLIB::ZLIB)
