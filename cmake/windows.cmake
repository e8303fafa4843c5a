# The Windows programs (cross-built with cmake/mingw-w64.cmake) and their tests under Wine.

# Nothing but Windows' own DLLs at run time: the compiler's runtime is linked in; a release
# program is stripped, so the MSI and the zip carry the same bytes. The linker writes no time
# into the program's header, so that two builds of one source give the same programs.
foreach(program orbendale orbendale-view orbendale-check orbendale-sample-users)
  target_link_options(${program} PRIVATE -static -Wl,--no-insert-timestamp
    $<$<CONFIG:Release>:-s>)
endforeach()

# Every program carries a version resource (FileVersion, ProductVersion, ProductName), which
# Explorer's Details and the installer show.
enable_language(RC)
set(ORBENDALE_DESCRIPTION_orbendale "Orbendale: the board's users-by-calls bulletin")
set(ORBENDALE_DESCRIPTION_orbendale-check "Orbendale: says why a board's run writes no bulletin")
set(ORBENDALE_DESCRIPTION_orbendale-view "Orbendale: shows a bulletin in a console or as a page")
set(ORBENDALE_DESCRIPTION_orbendale-sample-users "Orbendale: writes a sample user file")
foreach(program orbendale orbendale-view orbendale-check orbendale-sample-users)
  set(ORBENDALE_PROGRAM ${program})
  set(ORBENDALE_PROGRAM_DESCRIPTION ${ORBENDALE_DESCRIPTION_${program}})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/version.rc.in
    ${CMAKE_CURRENT_BINARY_DIR}/version/${program}.rc @ONLY)
  target_sources(${program} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/version/${program}.rc)
endforeach()

if(NOT ORBENDALE_TESTS)
  return()
endif()
enable_testing()

# GoogleTest from Debian's sources, built here for the target.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# orbendale.exe on a disk that fails every close of a file it has read, for the tests of the
# nightly task's command: an error that escapes the trap, with the key prompt behind it.
add_executable(orbendale-failing-close tests/e2e/win32/failing_close/failing_close_main.cc)
target_include_directories(orbendale-failing-close PRIVATE tests)
target_link_libraries(orbendale-failing-close PRIVATE orbendale_core)
target_link_options(orbendale-failing-close PRIVATE -static)

include(cmake/TestBinary.cmake)
# The Windows host's tests: its files, and the programs run end to end through Wine.
orbendale_test_binary(orbendale_tests FOLDERS tests/host/win32 tests/e2e/win32 tests/support/win32)
target_link_libraries(orbendale_tests PRIVATE gtest gtest_main
  version)  # the version API, for the programs' version resources
target_link_options(orbendale_tests PRIVATE -static)
target_compile_definitions(orbendale_tests PRIVATE
  ORBENDALE_FAILING_CLOSE_EXE="$<TARGET_FILE:orbendale-failing-close>")
add_dependencies(orbendale_tests orbendale-failing-close)

# One Wine session for the run: a virtual display, so that Wine's console host has a screen
# buffer to read back, and one wineserver; both end with the run.
set(ORBENDALE_WINE_SESSION ${CMAKE_CURRENT_SOURCE_DIR}/cmake/wine-session.sh)
add_test(NAME wine-session-start COMMAND ${ORBENDALE_WINE_SESSION} start ${CMAKE_BINARY_DIR}/wineprefix)
add_test(NAME wine-session-stop COMMAND ${ORBENDALE_WINE_SESSION} stop ${CMAKE_BINARY_DIR}/wineprefix)
set_tests_properties(wine-session-start PROPERTIES FIXTURES_SETUP wine_session TIMEOUT 120)
set_tests_properties(wine-session-stop PROPERTIES FIXTURES_CLEANUP wine_session TIMEOUT 60)

# The wrapper itself, against a stand-in for Wine: which failures it starts once more.
add_test(NAME wine-run-wrapper COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/win32/wine_run_test.sh
  ${CMAKE_CURRENT_SOURCE_DIR}/cmake/wine-run.sh)
set_tests_properties(wine-run-wrapper PROPERTIES TIMEOUT 60)

# COM9 of the prefix is a plain file of the build, so that a test sees whatever reaches the
# device; the test itself checks that COM9 leads there before it relies on it.
set(ORBENDALE_SERIAL_STAND_IN ${CMAKE_BINARY_DIR}/com9-stand-in)
target_compile_definitions(orbendale_tests PRIVATE
  ORBENDALE_SERIAL_STAND_IN="${ORBENDALE_SERIAL_STAND_IN}")
add_test(NAME wine-serial-stand-in COMMAND sh -c
  ": >\"$1\" && ln -sfn \"$1\" \"$2/dosdevices/com9\"" sh
  ${ORBENDALE_SERIAL_STAND_IN} ${CMAKE_BINARY_DIR}/wineprefix)
set_tests_properties(wine-serial-stand-in PROPERTIES
  FIXTURES_SETUP wine_session DEPENDS wine-session-start TIMEOUT 10)

include(GoogleTest)
gtest_discover_tests(orbendale_tests DISCOVERY_TIMEOUT 120
  PROPERTIES FIXTURES_REQUIRED wine_session)
