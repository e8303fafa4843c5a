# The Windows sysop's kit: the three programs, the README and the manual pages as plain-text
# help files, all in one folder (Program Files\Orbendale, or the zip's folder); the zip
# (cpack -G ZIP) and the MSI (wixl, target orbendale-msi), both built by the
# "windows-package" workflow.

# The manual pages as text with CR LF line ends, for Notepad, in the Windows form (the register
# windows: its drives, the nightly task); the README likewise.
find_program(ORBENDALE_GROFF groff REQUIRED)
set(ORBENDALE_HELP_DIR ${CMAKE_CURRENT_BINARY_DIR}/help)
set(ORBENDALE_HELP_FILES)
foreach(page orbendale orbendale-view orbendale-check)
  set(text ${ORBENDALE_HELP_DIR}/${page}.txt)
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORBENDALE_HELP_DIR}
    COMMAND sh -c "MANWIDTH=80 ${ORBENDALE_GROFF} -t -man -Tascii -rLL=78n -rwindows=1 -P-cbou \"$0\" | sed -e 's/$/\\r/' > \"$1\""
            ${CMAKE_CURRENT_SOURCE_DIR}/man/${page}.1 ${text}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/${page}.1
    VERBATIM)
  list(APPEND ORBENDALE_HELP_FILES ${text})
endforeach()
set(ORBENDALE_README_TEXT ${ORBENDALE_HELP_DIR}/README.txt)
add_custom_command(OUTPUT ${ORBENDALE_README_TEXT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORBENDALE_HELP_DIR}
  COMMAND sh -c "sed -e 's/$/\\r/' \"$0\" > \"$1\"" ${CMAKE_CURRENT_SOURCE_DIR}/README.md
          ${ORBENDALE_README_TEXT}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/README.md
  VERBATIM)
add_custom_target(orbendale-help ALL DEPENDS ${ORBENDALE_HELP_FILES} ${ORBENDALE_README_TEXT})

install(TARGETS orbendale orbendale-check orbendale-view RUNTIME DESTINATION .)
install(FILES ${ORBENDALE_HELP_FILES} ${ORBENDALE_README_TEXT} DESTINATION .)

set(ORBENDALE_WINDOWS_NAME orbendale-${PROJECT_VERSION}-win64)

# The zip: the same folder, for sysops who do not install.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME orbendale)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${ORBENDALE_WINDOWS_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The programs are linked stripped (cmake/windows.cmake): the zip keeps the MSI's bytes.
# Once the zip is made, SHA256SUMS beside it covers the zip and the MSI (built before).
set(CPACK_ORBENDALE_MSI ${CMAKE_CURRENT_BINARY_DIR}/${ORBENDALE_WINDOWS_NAME}.msi)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/windows-checksums.cmake)
# The zip's times: SOURCE_DATE_EPOCH, from the source when it is not set.
set(CPACK_ORBENDALE_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/package-source-date.cmake)
include(CPack)

# The MSI, from packaging/windows/orbendale.wxs. What wixl cannot express (the PATH entry, the
# upgrade rule that takes a rebuilt MSI of the same version, InstallLocation) is added to the
# database afterwards by packaging/windows/finish-msi.sh (msibuild, of msitools).
find_program(ORBENDALE_WIXL wixl)
find_program(ORBENDALE_MSIBUILD msibuild)
if(ORBENDALE_WIXL AND ORBENDALE_MSIBUILD)
  set(msi ${CMAKE_CURRENT_BINARY_DIR}/${ORBENDALE_WINDOWS_NAME}.msi)
  set(packaging ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows)
  # wixl takes the files' sources relative to the directory it runs in.
  file(RELATIVE_PATH help ${CMAKE_CURRENT_BINARY_DIR} ${ORBENDALE_HELP_DIR})
  add_custom_command(OUTPUT ${msi}
    COMMAND ${ORBENDALE_WIXL} --arch x64 -D Version=${PROJECT_VERSION} -D ProgramDir=.
            -D HelpDir=${help} -o ${msi}.new ${packaging}/orbendale.wxs
    COMMAND sh ${packaging}/finish-msi.sh ${msi}.new
    COMMAND ${CMAKE_COMMAND} -E rename ${msi}.new ${msi}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DEPENDS ${packaging}/orbendale.wxs ${packaging}/Environment.idt ${packaging}/finish-msi.sh
            orbendale orbendale-check
            orbendale-view ${ORBENDALE_HELP_FILES} ${ORBENDALE_README_TEXT}
    VERBATIM)
  add_custom_target(orbendale-msi DEPENDS ${msi})
else()
  # Said at configure and again by the target, instead of ninja's "unknown target".
  set(reason "the MSI needs wixl and msibuild (Debian packages wixl, msitools), not found")
  message(WARNING "No MSI: ${reason}")
  add_custom_target(orbendale-msi
    COMMAND ${CMAKE_COMMAND} -E echo "orbendale-msi: ${reason}"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
