# The check's tests read the tool's JSON document.
find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(test_check PRIVATE nlohmann_json::nlohmann_json)
target_include_directories(test_check PRIVATE ${PROJECT_SOURCE_DIR}/tests)
