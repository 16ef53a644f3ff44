# The EMI writer of the tool provisions the test post offices.
target_link_libraries(test_config PRIVATE zvkbx_emi_writer)
