# The tests of the Windows build, run under Wine (the build's emulator; see
# cmake/mingw-w64-x86_64.cmake). The engine, conversion, core and command-line
# suites run there; the database components' ODBC tests, the end-to-end runs
# and the install test need Linux programs (a MariaDB server, mdb-export,
# dpkg) and stay out.
# The command line's own test program drives travoxa-cli through a POSIX shell
# and a pseudo-terminal; under Wine the command line is tested end to end by
# scripts/test-windows.sh instead.
set(test_dirs text textsearch convert jet templates app)

# A Wine process takes about a second to start: each test program runs once
# with all its tests instead of once per test. The tests that cannot work
# under Wine are named (as gtest filters) by the variables below and run as a
# test of their own labelled posix-only, which the Windows run leaves out
# (ctest -LE posix-only); they run on Linux.
function(gtest_discover_tests target)
  set(excluded "${TRAVOXA_WINE_EXCLUDED_${target}}")
  if(excluded)
    add_test(NAME ${target} COMMAND ${target} --gtest_filter=-${excluded})
    add_test(NAME ${target}_posix_only COMMAND ${target} --gtest_filter=${excluded})
    set_tests_properties(${target}_posix_only PROPERTIES LABELS posix-only)
  else()
    add_test(NAME ${target} COMMAND ${target})
  endif()
  set_tests_properties(${target} PROPERTIES TIMEOUT 900)
endfunction()

# Tests that check the wording of a POSIX system's own error texts ("No such
# file or directory", "Is a directory"); Windows words them its own way.
set(TRAVOXA_WINE_EXCLUDED_convert_test
    "Source.MissingFileNamesPathAndReason:Source.FolderIsRefused")
set(TRAVOXA_WINE_EXCLUDED_jet_create_tests "SqlCommand.PasswordFromFileOrEnvironment")
# Tests that read back with mdb-export, a Linux program.
set(TRAVOXA_WINE_EXCLUDED_jet_index_tests
    "IndexFixtures.InsertedRowsKeepEveryIndexExact:IndexFixtures.EveryColumnTypeIndexedThroughSql:IndexKey.ReproducesKeysStoredByAccess")
# A file name holding "\" (a folder separator on Windows), a template file
# made unreadable through POSIX permissions, and symbolic links (Wine makes
# none).
set(TRAVOXA_WINE_EXCLUDED_appcore_test
    "ConverterCoreTest.UnusableBaseNamesAreRefusedWithoutStrays:AddressBookTest.UnreadableTemplateFileRemovesTheStagingFolder:AddressBookTest.PlantedLockFileIsNamedAndNotFollowed:SharedPlannerTest.*:PlannerSearchTest.FindsProgMovFoldersThatHoldAddressBooks")
