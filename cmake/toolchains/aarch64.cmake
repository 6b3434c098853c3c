# The kind aarch64: teldir cross-built for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu,
# its tests run under qemu-user, and its packages an arm64 .deb and an aarch64 tarball:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TELDIR_CROSS_TRIPLET aarch64-linux-gnu)
set(TELDIR_CROSS_QEMU qemu-aarch64)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
