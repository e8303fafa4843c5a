# A Debian cross build for a Linux architecture, included by the file named after it, which
# sets ORBENDALE_TRIPLE (the GNU triple of Debian's cross compilers), ORBENDALE_QEMU (the
# qemu-user program that runs the target's programs here), ORBENDALE_DEB_ARCH (the package's
# architecture) and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${ORBENDALE_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ORBENDALE_TRIPLE}-g++)

# The target's C library and the libraries built for it live below /usr/<triple>.
set(CMAKE_FIND_ROOT_PATH /usr/${ORBENDALE_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's programs (tests, test discovery) run here under qemu-user, which finds the
# target's dynamic linker and libraries below -L.
set(CMAKE_CROSSCOMPILING_EMULATOR ${ORBENDALE_QEMU} -L /usr/${ORBENDALE_TRIPLE})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ORBENDALE_DEB_ARCH})
