# CPack's last step for the Windows kit: SHA256SUMS beside the zip and the MSI, one line for
# each ("HASH  NAME", as sha256sum writes and checks it), so that a sysop can compare the
# download with Get-FileHash or certutil -hashfile. The zip is hashed where CPack made it,
# before it is copied out beside the MSI.
if(CPACK_PACKAGE_DIRECTORY)
  set(folder "${CPACK_PACKAGE_DIRECTORY}")
else()
  get_filename_component(folder "${CPACK_ORBENDALE_MSI}" DIRECTORY)
endif()
get_filename_component(msiFolder "${CPACK_ORBENDALE_MSI}" DIRECTORY)
if(NOT EXISTS "${CPACK_ORBENDALE_MSI}" OR NOT msiFolder STREQUAL folder)
  message(FATAL_ERROR "no MSI beside the zip in ${folder}: build the target orbendale-msi first")
endif()
set(sums "")
foreach(file ${CPACK_PACKAGE_FILES} ${CPACK_ORBENDALE_MSI})
  file(SHA256 "${file}" hash)
  get_filename_component(name "${file}" NAME)
  string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE "${folder}/SHA256SUMS" "${sums}")
message(STATUS "SHA256SUMS written in ${folder}")
