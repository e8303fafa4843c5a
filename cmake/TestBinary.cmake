# The test binary of a host: every source of the portable test folders, which run on the
# in-memory file system and so in both hosts' binaries, and of the host's own folders, which
# touch the real host (its files, processes and programs).
#
#   orbendale_test_binary(<target> FOLDERS <folder>...)
#
# A folder's sources are its own *.cc files (cmake/FolderSources.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/FolderSources.cmake)
set(ORBENDALE_PORTABLE_TEST_FOLDERS
  tests/base
  tests/check
  tests/report
  tests/runtime/console
  tests/runtime/errors
  tests/runtime/files
  tests/runtime/numbers
  tests/support
  tests/view)

# What the tests start of each program: the program itself, or in a cross build the script
# that starts it under the emulator (set by cmake/CrossTesting.cmake).
foreach(program orbendale orbendale-view orbendale-check orbendale-sample-users
    orbendale-preloadable)
  if(NOT DEFINED ORBENDALE_TEST_PROGRAM_${program})
    set(ORBENDALE_TEST_PROGRAM_${program} "$<TARGET_FILE:${program}>")
  endif()
endforeach()

function(orbendale_test_binary target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FOLDERS")
  orbendale_folder_sources(sources ${ORBENDALE_PORTABLE_TEST_FOLDERS} ${arg_FOLDERS})
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE orbendale_core orbendale_view orbendale_check)
  target_compile_definitions(${target} PRIVATE
    ORBENDALE_EXE="${ORBENDALE_TEST_PROGRAM_orbendale}"
    ORBENDALE_VIEW_EXE="${ORBENDALE_TEST_PROGRAM_orbendale-view}"
    ORBENDALE_CHECK_EXE="${ORBENDALE_TEST_PROGRAM_orbendale-check}"
    ORBENDALE_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    ORBENDALE_VERSION="${PROJECT_VERSION}")
  add_dependencies(${target} orbendale orbendale-view orbendale-check)
  # An optimised build proves its programs' code as that build compiles it; the tests' own code
  # is compiled for a quick build (-O1, line tables only) and without the programs' hardening.
  # At -O2 with full debug information it took a cross build half as long again. GCC 12 sees
  # overflows in std::string's copies inlined into test bodies that cannot happen; those
  # warnings are the programs' to heed, not the tests'.
  set(quick -O1 -g1 -U_FORTIFY_SOURCE -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow
    -Wno-stringop-overread)
  target_compile_options(${target} PRIVATE "$<$<NOT:$<CONFIG:Debug>>:${quick}>")
  # What nearly every test includes, parsed once for the binary rather than once a file: the
  # tests' share of a cross build fell from 190 s to under 100 s on two cores.
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <algorithm> <cerrno> <chrono>
    <cstdint> <cstring> <filesystem> <functional> <map> <optional> <string> <vector>)
endfunction()
