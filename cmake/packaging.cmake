# What an installation holds beside the programs, the templates and the desktop
# entry (those are installed by their own folders): the man pages, the bash
# completion and the NOTICE; then the Debian package made by `cpack -G DEB`.

# Man pages, compressed as Debian installs them (gzip -9n: no name, no time
# stamp, so the same page gives the same bytes).
set(TRAVOXA_MAN_PAGES travoxa-cli.1)
if(TARGET travoxa)
  list(APPEND TRAVOXA_MAN_PAGES travoxa.1)
endif()
set(man_outputs)
foreach(page ${TRAVOXA_MAN_PAGES})
  set(out "${CMAKE_BINARY_DIR}/man/${page}")
  add_custom_command(
    OUTPUT "${out}.gz"
    COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/docs/man/${page}" "${out}"
    COMMAND gzip -9nf "${out}"
    DEPENDS "${CMAKE_SOURCE_DIR}/docs/man/${page}"
    COMMENT "Compressing the man page ${page}"
    VERBATIM)
  list(APPEND man_outputs "${out}.gz")
endforeach()
add_custom_target(travoxa_man_pages ALL DEPENDS ${man_outputs})
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES cli/travoxa-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME travoxa-cli)
install(FILES NOTICE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: `cpack -G DEB` in the build folder (or the target
# `package`) makes travoxa_<version>_<arch>.deb installing below /usr. Its
# dependencies are found by dpkg-shlibdeps from the shared libraries the
# installed programs load, so they name runtime libraries only (Qt 6 Widgets,
# unixODBC, the C and C++ runtime), never a build or test package.
set(TRAVOXA_PACKAGE_MAINTAINER "travoxa maintainers <maintainers@travoxa.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME travoxa)
set(CPACK_PACKAGE_VENDOR travoxa)
set(CPACK_PACKAGE_CONTACT "${TRAVOXA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "converts geocache lists into a route planner's address book")
# The long description, one line of the control file per line.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "travoxa turns a downloaded list of geocaches (a GPX file or a blank-separated"
  "text list) into an address book of a route planner: a folder NAME.adr in the"
  "planner's prog.mov folder holding two Access databases and a KEYTAB.INI."
  "It has a window in German (travoxa) and a command line (travoxa-cli).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The source package target (`package_source`) must not sweep up build folders.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build[^/]*/" "/node_modules/" "/demo/")
include(CPack)
