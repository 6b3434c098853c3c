# Cross-builds teldir for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu, runs its tests
# under qemu-user and packages it as an arm64 .deb:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-aarch64.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TELDIR_CROSS_TRIPLET aarch64-linux-gnu)
set(TELDIR_CROSS_QEMU qemu-aarch64)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
