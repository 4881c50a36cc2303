# Tests of the index code (keys, pages, B-tree), included by tests/jet/CMakeLists.txt.
add_executable(jet_index_tests
  ${CMAKE_CURRENT_LIST_DIR}/index_key_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/index_page_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/index_btree_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/index_fixture_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/index_test_support.cc
  ${CMAKE_CURRENT_LIST_DIR}/index_workload_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/index_workload.cc
)
target_link_libraries(jet_index_tests PRIVATE travoxa_jet travoxa_text travoxa_test_support
                                              GTest::gtest_main)
target_include_directories(jet_index_tests PRIVATE ${PROJECT_SOURCE_DIR}/jet/src)
target_compile_definitions(jet_index_tests PRIVATE
  TRAVOXA_FIXTURES_DIR="${TRAVOXA_FIXTURES_DIR}")
gtest_discover_tests(jet_index_tests)
