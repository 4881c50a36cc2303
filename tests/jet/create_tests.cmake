# Tests of new databases, DDL statements and database passwords (create_*_test.cc).
file(GLOB TRAVOXA_JET_CREATE_TEST_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/create_*_test.cc)
add_executable(jet_create_tests ${TRAVOXA_JET_CREATE_TEST_SOURCES} test_util.cc)
target_link_libraries(jet_create_tests PRIVATE travoxa_jet travoxa_text travoxa_test_support GTest::gtest_main)
target_include_directories(jet_create_tests PRIVATE
  ${PROJECT_SOURCE_DIR}/jet/src ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(jet_create_tests PRIVATE
  TRAVOXA_FIXTURES_DIR="${TRAVOXA_FIXTURES_DIR}"
  TRAVOXA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
gtest_discover_tests(jet_create_tests DISCOVERY_TIMEOUT 60)

# The "sql" subcommand of travoxa-cli lives in cli/ and is tested here with the
# engine it drives.
if(EXISTS ${PROJECT_SOURCE_DIR}/cli/sql_command.cc)
  target_sources(jet_create_tests PRIVATE ${PROJECT_SOURCE_DIR}/cli/sql_command.cc
                                          ${PROJECT_SOURCE_DIR}/cli/engine_error.cc
                                          ${PROJECT_SOURCE_DIR}/cli/password.cc)
  target_include_directories(jet_create_tests PRIVATE ${PROJECT_SOURCE_DIR}/cli)
  target_link_libraries(jet_create_tests PRIVATE travoxa_appcore travoxa_cli_terminal)
endif()
