# Run by cpack before it builds the Debian package of a cross build: the Depends line from the
# programs' libraries, as dpkg-shlibdeps gives it for a native build. The target's libraries
# live below /usr/<triple>, in Debian's cross packages, whose shlibs files name the target's
# real packages with the architecture attached ("libc6:arm64") or the cross packages'
# names ("libgcc-s1-arm64-cross"); a package of that architecture names them plainly.
set(programs)
foreach(program ${CPACK_ORBENDALE_PROGRAMS})
  list(APPEND programs ${CPACK_ORBENDALE_BINARY_DIR}/${program})
endforeach()
set(scratch ${CPACK_ORBENDALE_BINARY_DIR}/shlibdeps)
file(MAKE_DIRECTORY ${scratch}/debian)
file(WRITE ${scratch}/debian/control "Source: orbendale\n\nPackage: orbendale\nArchitecture: any\n")
execute_process(
  COMMAND dpkg-shlibdeps -O -l/usr/${CPACK_ORBENDALE_TRIPLE}/lib ${programs}
  WORKING_DIRECTORY ${scratch}
  OUTPUT_VARIABLE substvars
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps failed on ${programs}")
endif()
string(REGEX REPLACE ".*shlibs:Depends=([^\n]*).*" "\\1" depends "${substvars}")
string(REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}" "" depends "${depends}")
string(REPLACE "-${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}-cross" "" depends "${depends}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
