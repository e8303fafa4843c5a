# The sources of folders: each folder's own *.cc files, not those of its subfolders, so that a
# folder holds the code of one host or of none.
function(orbendale_folder_sources var)
  set(sources)
  foreach(folder ${ARGN})
    file(GLOB folderSources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cc)
    list(APPEND sources ${folderSources})
  endforeach()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()
