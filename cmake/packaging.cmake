# What an installation holds beside the programs, the templates and the desktop
# entry (those are installed by their own folders): the man pages (English,
# and German for `man -L de`), the bash completion, the NOTICE, the copyright
# file and the changelog; then the Debian package made by `cpack -G DEB`.

# Who answers for the package, and where travoxa lives: one setting each,
# used by the package's control fields, its copyright file and its changelog.
set(TRAVOXA_PACKAGE_MAINTAINER "travoxa maintainers <maintainers@travoxa.org>"
    CACHE STRING "The maintainer of the Debian package: \"Name <address>\"")
set(TRAVOXA_HOMEPAGE "https://travoxa.org/"
    CACHE STRING "The home page of travoxa (the package's Homepage field)")
set(TRAVOXA_RELEASE_DATE "Mon, 14 Dec 2026 12:00:00 +0000"
    CACHE STRING "The date of this release in the changelog (RFC 2822)")

# Man pages, compressed as Debian installs them (gzip -9n: no name, no time
# stamp, so the same page gives the same bytes).
set(TRAVOXA_MAN_PAGES travoxa-cli.1)
if(TARGET travoxa)
  list(APPEND TRAVOXA_MAN_PAGES travoxa.1)
endif()
set(all_man_outputs)
foreach(language en de)
  set(from "${CMAKE_SOURCE_DIR}/docs/man")
  set(to "${CMAKE_INSTALL_MANDIR}/man1")
  if(NOT language STREQUAL "en")
    set(from "${from}/${language}")
    set(to "${CMAKE_INSTALL_MANDIR}/${language}/man1")
  endif()
  set(man_outputs)
  foreach(page ${TRAVOXA_MAN_PAGES})
    set(out "${CMAKE_BINARY_DIR}/man/${language}/${page}")
    add_custom_command(
      OUTPUT "${out}.gz"
      COMMAND ${CMAKE_COMMAND} -E copy "${from}/${page}" "${out}"
      COMMAND gzip -9nf "${out}"
      DEPENDS "${from}/${page}"
      COMMENT "Compressing the man page ${language}/${page}"
      VERBATIM)
    list(APPEND man_outputs "${out}.gz")
  endforeach()
  install(FILES ${man_outputs} DESTINATION ${to})
  list(APPEND all_man_outputs ${man_outputs})
endforeach()

# The copyright file and the changelog as Debian keeps them (the version has
# no Debian revision, so the changelog is changelog.gz).
configure_file(cmake/deb/copyright.in "${CMAKE_BINARY_DIR}/doc/copyright" @ONLY)
configure_file(cmake/deb/changelog.in "${CMAKE_BINARY_DIR}/doc/changelog" @ONLY)
add_custom_command(
  OUTPUT "${CMAKE_BINARY_DIR}/doc/changelog.gz"
  COMMAND gzip -9nkf "${CMAKE_BINARY_DIR}/doc/changelog"
  DEPENDS "${CMAKE_BINARY_DIR}/doc/changelog"
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(travoxa_man_pages ALL DEPENDS ${all_man_outputs}
                                                "${CMAKE_BINARY_DIR}/doc/changelog.gz")
install(FILES "${CMAKE_BINARY_DIR}/doc/copyright" "${CMAKE_BINARY_DIR}/doc/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(FILES cli/travoxa-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME travoxa-cli)
install(FILES NOTICE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: `cpack -G DEB` in the build folder (or the target
# `package`) makes travoxa_<version>_<arch>.deb installing below /usr. Its
# dependencies are found by dpkg-shlibdeps from the shared libraries the
# installed programs load, so they name runtime libraries only (Qt 6 Widgets,
# unixODBC, the C and C++ runtime), never a build or test package.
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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TRAVOXA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TRAVOXA_HOMEPAGE}")
# Qt's own dialogs (the folder dialog, "Über Qt") in German.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
# The source package target (`package_source`) must not sweep up build folders.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build[^/]*/" "/node_modules/" "/demo/")
include(CPack)
