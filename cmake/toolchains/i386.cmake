# Debian i386 (32-bit PCs, floating point on the x87), with Debian's cross compiler.
set(ORBENDALE_TRIPLE i686-linux-gnu)
set(ORBENDALE_QEMU qemu-i386-static)
set(ORBENDALE_LOADER ld-linux.so.2)
set(ORBENDALE_DEB_ARCH i386)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# qemu-user 7.2 hangs the child of a fork in a dynamically linked i386 program; the tests
# fork for every program they start, so their own binary is linked statically.
set(ORBENDALE_STATIC_TESTS ON)
