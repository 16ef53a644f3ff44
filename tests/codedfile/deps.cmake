# OpenSSL's DES is the peer the block cipher is checked against.
find_package(OpenSSL REQUIRED)
target_link_libraries(test_codedfile PRIVATE OpenSSL::Crypto)
