# Run by ctest before and after the tests (CTestCustom.cmake): before, it empties the file the
# tests add their skip reasons to; after, it prints why each skipped test skipped, as ctest's
# own output says only "Skipped".
# Usage: cmake -D REASONS=<file> -D STAGE=before|after -P skip-reasons.cmake
if(STAGE STREQUAL "before")
  file(REMOVE "${REASONS}")
  return()
endif()
if(NOT EXISTS "${REASONS}")
  return()
endif()
file(STRINGS "${REASONS}" reasons)
list(SORT reasons)
list(LENGTH reasons count)
message("Why ${count} test(s) skipped:")
foreach(reason IN LISTS reasons)
  message("  ${reason}")
endforeach()
file(REMOVE "${REASONS}")
