# Debian armhf (32-bit Raspberry Pi systems and other ARMv7 boards with hardware floating point), with Debian's cross compiler.
set(ORBENDALE_TRIPLE arm-linux-gnueabihf)
set(ORBENDALE_QEMU qemu-arm-static)
set(ORBENDALE_LOADER ld-linux-armhf.so.3)
set(ORBENDALE_DEB_ARCH armhf)
set(CMAKE_SYSTEM_PROCESSOR armv7)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
