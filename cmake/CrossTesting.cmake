# Tests of a cross build: GoogleTest compiled for the target from Debian's googletest sources,
# once in each build tree, and the end-to-end tests told to start the target's programs
# through the same emulator that runs the tests.
set(ORBENDALE_GTEST_SOURCE /usr/src/googletest CACHE PATH
  "GoogleTest's sources, built for the target (Debian's googletest package)")
# GoogleTest is the system's code, not the project's: its own flags, not the warnings as
# errors of this tree.
get_directory_property(orbendale_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${ORBENDALE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${orbendale_options}")

# The emulator's words, separated by blanks, for the tests.
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " ORBENDALE_EMULATOR_WORDS)

# Each program the tests start, as a script that starts it under the emulator, so a test may
# start it through a shell, setpriv or unshare as it starts a program of the build machine.
# ORBENDALE_TEST_PROGRAM_<target> names what the tests start.
function(orbendale_emulated_programs)
  foreach(program ${ARGN})
    set(script ${CMAKE_BINARY_DIR}/emulated/${program})
    file(GENERATE OUTPUT ${script}
      CONTENT "#!/bin/sh\nexec ${ORBENDALE_EMULATOR_WORDS} $<TARGET_FILE:${program}> \"$@\"\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
        WORLD_READ WORLD_EXECUTE)
    set(ORBENDALE_TEST_PROGRAM_${program} ${script} PARENT_SCOPE)
  endforeach()
endfunction()
