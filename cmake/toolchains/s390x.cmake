# The kind s390x: teldir cross-built for IBM Z Linux, which is big-endian, with Debian's
# g++-s390x-linux-gnu, and its tests run under qemu-user:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TELDIR_CROSS_TRIPLET s390x-linux-gnu)
set(TELDIR_CROSS_QEMU qemu-s390x)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
