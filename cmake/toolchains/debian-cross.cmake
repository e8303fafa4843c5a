# A Debian cross build for a Linux architecture, included by the file named after it, which
# sets ORBENDALE_TRIPLE (the GNU triple of Debian's cross compilers), ORBENDALE_QEMU (the
# qemu-user program that runs the target's programs here), ORBENDALE_LOADER (the target's
# dynamic linker, in /usr/<triple>/lib), ORBENDALE_DEB_ARCH (the package's architecture) and
# CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${ORBENDALE_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ORBENDALE_TRIPLE}-g++)

# The target's C library and the libraries built for it live below /usr/<triple>.
set(CMAKE_FIND_ROOT_PATH /usr/${ORBENDALE_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's programs (tests, test discovery) run here under qemu-user, started by the
# target's own dynamic linker with the target's libraries. Not with qemu's -L: that prefix
# takes every absolute name the program opens that also exists below it, the root "/" among
# them, so a walk from the root would start in /usr/<triple>.
set(CMAKE_CROSSCOMPILING_EMULATOR ${ORBENDALE_QEMU} /usr/${ORBENDALE_TRIPLE}/lib/${ORBENDALE_LOADER}
  --library-path /usr/${ORBENDALE_TRIPLE}/lib)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ORBENDALE_DEB_ARCH})
