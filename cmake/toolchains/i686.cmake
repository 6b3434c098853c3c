# The kind i686: teldir cross-built for 32-bit x86 Linux, where long and size_t are 32 bits, with
# Debian's g++-i686-linux-gnu, and its tests run under qemu-user:
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TELDIR_CROSS_TRIPLET i686-linux-gnu)
set(TELDIR_CROSS_QEMU qemu-i386)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
