# Debian s390x (IBM Z: big-endian, 64-bit), with Debian's cross compiler.
set(ORBENDALE_TRIPLE s390x-linux-gnu)
set(ORBENDALE_QEMU qemu-s390x-static)
set(ORBENDALE_LOADER ld64.so.1)
set(ORBENDALE_DEB_ARCH s390x)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
