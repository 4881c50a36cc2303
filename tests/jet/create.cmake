# Tests of new databases, DDL, passwords (jet_create_tests).
add_executable(jet_create_tests
  create_database_test.cc
)
target_include_directories(jet_create_tests PRIVATE ${CMAKE_SOURCE_DIR}/jet/src)
target_link_libraries(jet_create_tests PRIVATE jet GTest::gtest_main)
target_compile_definitions(jet_create_tests PRIVATE
  TRAVOXA_FIXTURES_DIR="${TRAVOXA_FIXTURES_DIR}"
  TRAVOXA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(jet_create_tests DISCOVERY_TIMEOUT 60)
