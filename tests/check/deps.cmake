# The page of zvkbx report in Debian's chromium, driven by playwright-core
# (npm, node_modules at the top of the tree), with the progress lines of the
# long commands on a pseudo-terminal: a node script, no GoogleTest program.
# Its screenshots (report-OFFICE-WxH.png) stay in this build folder.
add_test(NAME ReportPage.InChromium
         COMMAND node ${PROJECT_SOURCE_DIR}/tests/check/report_page.mjs $<TARGET_FILE:zvkbx_tool>
                 ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(ReportPage.InChromium PROPERTIES TIMEOUT 300)
