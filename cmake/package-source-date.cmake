# Run by cpack before it builds a package (the Debian package of every architecture, the
# Windows zip): when SOURCE_DATE_EPOCH is not set, it is taken from the source itself, so that
# two builds of one source give the same package byte for byte, whatever their directories
# and times. The time is the last commit's in a git checkout, else (a release tarball) the
# date of the packaging's changelog entry. One set by hand stays.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch "")
  # Only the source's own repository counts, not one a tarball was unpacked in.
  execute_process(
    COMMAND git -C "${CPACK_ORBENDALE_SOURCE_DIR}" rev-parse --show-toplevel
    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
  if(status EQUAL 0 AND top)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${CPACK_ORBENDALE_SOURCE_DIR}" source)
  endif()
  if(status EQUAL 0 AND top STREQUAL source)
    execute_process(
      COMMAND git -C "${CPACK_ORBENDALE_SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    # The trailer line: " -- Name <address>  Mon, 02 Jun 2025 12:00:00 +0000", the date after
    # its last two blanks.
    file(STRINGS "${CPACK_ORBENDALE_SOURCE_DIR}/debian/changelog.in" trailer
      REGEX "^ -- " LIMIT_COUNT 1)
    string(REGEX REPLACE "^ -- .*  " "" date "${trailer}")
    execute_process(COMMAND date -u -d "${date}" +%s
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "no SOURCE_DATE_EPOCH: neither git nor the changelog's date "
                        "(\"${date}\") gives the source's time; set it by hand")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  message(STATUS "SOURCE_DATE_EPOCH=${epoch}, the source's time")
endif()
foreach(config ${CPACK_ORBENDALE_MORE_CONFIG})
  include("${config}")
endforeach()
