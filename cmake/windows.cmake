# The Windows programs (cross-built with cmake/mingw-w64.cmake) and their tests under Wine.

# Nothing but Windows' own DLLs at run time: the compiler's runtime is linked in; a release
# program is stripped, so the MSI and the zip carry the same bytes.
foreach(program orbendale orbendale-view orbendale-check orbendale-sample-users)
  target_link_options(${program} PRIVATE -static $<$<CONFIG:Release>:-s>)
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

# Tests that need what only the POSIX host has (real files through POSIX calls, ptys,
# fork, /proc, LD_PRELOAD shims, Chromium) stay out of the Windows test binary.
set(ORBENDALE_POSIX_ONLY_TESTS
  tests/e2e/banner_terminal_test.cc
  tests/e2e/bulletin_end_to_end_test.cc
  tests/e2e/fatal_report_end_to_end_test.cc
  tests/e2e/fault_end_to_end_test.cc
  tests/e2e/run_report_end_to_end_test.cc
  tests/e2e/view_browser_test.cc
  tests/e2e/view_cli_test.cc
  tests/e2e/view_install_test.cc
  tests/check/staged_file_system_test.cc
  tests/check/check_output_test.cc
  tests/check/check_advice_test.cc
  tests/check/check_host_names_test.cc
  tests/e2e/check_end_to_end_test.cc
  tests/e2e/service_unit_end_to_end_test.cc
  tests/e2e/hostile_directory_end_to_end_test.cc
  tests/e2e/standard_handles_end_to_end_test.cc
  tests/host/posix_file_system_test.cc
  tests/host/posix_entry_calls_test.cc
  tests/host/posix_replacement_disk_test.cc
  tests/host/posix_terminal_test.cc
  tests/report/user_file_tally_test.cc
  tests/services/errors/end_processing_test.cc
  tests/services/files/replacement_file_test.cc
  tests/support/end_to_end.cc
  tests/support/paused_run.cc
  tests/e2e/signal_cleanup_end_to_end_test.cc
  tests/support/terminal_run.cc)
file(GLOB_RECURSE ORBENDALE_WINDOWS_TEST_SOURCES CONFIGURE_DEPENDS
  tests/*_test.cc tests/support/*.cc tests/windows/*.cc)
foreach(source ${ORBENDALE_POSIX_ONLY_TESTS})
  list(REMOVE_ITEM ORBENDALE_WINDOWS_TEST_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${source})
endforeach()

# orbendale.exe on a disk that fails every close of a file it has read, for the tests of the
# nightly task's command: an error that escapes the trap, with the key prompt behind it.
set(ORBENDALE_FAILING_CLOSE_MAIN ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/failing_close_main.cc)
list(REMOVE_ITEM ORBENDALE_WINDOWS_TEST_SOURCES ${ORBENDALE_FAILING_CLOSE_MAIN})
add_executable(orbendale-failing-close ${ORBENDALE_FAILING_CLOSE_MAIN})
target_include_directories(orbendale-failing-close PRIVATE tests)
target_link_libraries(orbendale-failing-close PRIVATE orbendale_core)
target_link_options(orbendale-failing-close PRIVATE -static)

add_executable(orbendale_tests ${ORBENDALE_WINDOWS_TEST_SOURCES})
target_include_directories(orbendale_tests PRIVATE tests)
target_link_libraries(orbendale_tests PRIVATE orbendale_core orbendale_view orbendale_check gtest
  gtest_main version)  # the version API, for the programs' version resources
target_link_options(orbendale_tests PRIVATE -static)
target_compile_definitions(orbendale_tests PRIVATE
  ORBENDALE_EXE="$<TARGET_FILE:orbendale>"
  ORBENDALE_VIEW_EXE="$<TARGET_FILE:orbendale-view>"
  ORBENDALE_CHECK_EXE="$<TARGET_FILE:orbendale-check>"
  ORBENDALE_FAILING_CLOSE_EXE="$<TARGET_FILE:orbendale-failing-close>"
  ORBENDALE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
  ORBENDALE_VERSION="${PROJECT_VERSION}")
add_dependencies(orbendale_tests orbendale orbendale-view orbendale-check orbendale-failing-close)

# One Wine session for the run: a virtual display, so that Wine's console host has a screen
# buffer to read back, and one wineserver; both end with the run.
set(ORBENDALE_WINE_SESSION ${CMAKE_CURRENT_SOURCE_DIR}/cmake/wine-session.sh)
add_test(NAME wine-session-start COMMAND ${ORBENDALE_WINE_SESSION} start ${CMAKE_BINARY_DIR}/wineprefix)
add_test(NAME wine-session-stop COMMAND ${ORBENDALE_WINE_SESSION} stop ${CMAKE_BINARY_DIR}/wineprefix)
set_tests_properties(wine-session-start PROPERTIES FIXTURES_SETUP wine_session TIMEOUT 120)
set_tests_properties(wine-session-stop PROPERTIES FIXTURES_CLEANUP wine_session TIMEOUT 60)

# The wrapper itself, against a stand-in for Wine: which failures it starts once more.
add_test(NAME wine-run-wrapper COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/wine_run_test.sh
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
