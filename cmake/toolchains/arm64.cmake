# Debian arm64 (Raspberry Pi 3, 4 and 5 with a 64-bit system, and other 64-bit ARM boards), with Debian's cross compiler.
set(ORBENDALE_TRIPLE aarch64-linux-gnu)
set(ORBENDALE_QEMU qemu-aarch64-static)
set(ORBENDALE_LOADER ld-linux-aarch64.so.1)
set(ORBENDALE_DEB_ARCH arm64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
