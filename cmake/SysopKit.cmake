# The sysop's kit: the configuration check and its page, the systemd units, the copyright
# file, and the Debian package (cpack -G DEB, the "package" preset).

# A site or a distribution that builds its own package names itself here.
set(ORBENDALE_MAINTAINER "Orbendale maintainers <orbendale@example.org>" CACHE STRING
  "The package's Maintainer (and changelog signer): Name <address>")
install(TARGETS orbendale-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(ORBENDALE_PACKAGE)
  # Debian keeps manual pages and the changelog compressed, without a time stamp.
  set(ORBENDALE_MAN_PAGES orbendale orbendale-view orbendale-check)
  set(ORBENDALE_COMPRESSED)
  foreach(page ${ORBENDALE_MAN_PAGES})
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      COMMAND gzip -n -9 -c ${CMAKE_CURRENT_SOURCE_DIR}/man/${page}.1 > ${compressed}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/${page}.1)
    list(APPEND ORBENDALE_COMPRESSED ${compressed})
  endforeach()
  configure_file(debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog @ONLY)
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -n -9 -c ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog > ${changelog}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog)
  add_custom_target(orbendale-package-files ALL DEPENDS ${ORBENDALE_COMPRESSED} ${changelog})
  install(FILES ${ORBENDALE_COMPRESSED} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES man/orbendale-check.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The units name the programs where this prefix puts them.
set(ORBENDALE_UNIT_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
set(ORBENDALE_SYSTEMD_UNITDIR "lib/systemd/system" CACHE STRING
  "Where the systemd units go, below the prefix")
foreach(unit orbendale@.service orbendale@.timer)
  configure_file(systemd/${unit}.in ${CMAKE_CURRENT_BINARY_DIR}/systemd/${unit} @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/systemd/${unit}
    DESTINATION ${ORBENDALE_SYSTEMD_UNITDIR})
endforeach()

# The system user the service runs as, made at install by the package's postinst.
set(ORBENDALE_SYSUSERSDIR "lib/sysusers.d" CACHE STRING
  "Where the sysusers.d entry goes, below the prefix")
install(FILES debian/sysusers.conf DESTINATION ${ORBENDALE_SYSUSERSDIR} RENAME orbendale.conf)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbendale)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ORBENDALE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "nightly users-by-calls bulletin for a bulletin-board system")
set(CPACK_PACKAGE_DESCRIPTION
  "orbendale reads the board's user file (USERS.DAT) and writes a colour-coded
bulletin that shows how many users made how many calls. orbendale-check
explains why a board's run writes no bulletin, and orbendale-view shows a
bulletin on a terminal or as a web page. systemd units run it every night.")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)  # the packaging's own revision: 2.0-1
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst
  ${CMAKE_CURRENT_SOURCE_DIR}/debian/prerm ${CMAKE_CURRENT_SOURCE_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# The archives' times: SOURCE_DATE_EPOCH, from the source when it is not set.
set(CPACK_ORBENDALE_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package-source-date.cmake)
if(CMAKE_CROSSCOMPILING)
  # The architecture comes from the toolchain file; the Depends line from its libraries.
  set(CPACK_ORBENDALE_TRIPLE ${ORBENDALE_TRIPLE})
  set(CPACK_ORBENDALE_BINARY_DIR ${CMAKE_BINARY_DIR})
  set(CPACK_ORBENDALE_PROGRAMS orbendale orbendale-view orbendale-check)
  set(CPACK_ORBENDALE_MORE_CONFIG ${CMAKE_CURRENT_LIST_DIR}/CrossPackageDepends.cmake)
endif()

include(CPack)
