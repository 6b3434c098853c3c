# What the toolchain files of the Linux cross builds share, included by each: a kind's own file,
# cmake/toolchains/KIND.cmake, names its processor, the GNU triplet of Debian's cross compiler
# for it, qemu-user's emulator for it and the Debian architecture of its packages, the one place
# that each of these is written. The build's executables run on
# the build machine under the emulator, with the target's libraries from /usr/TRIPLET, which
# Debian's cross compiler links against.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TELDIR_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TELDIR_CROSS_TRIPLET}-g++)

# Headers and libraries come from the target's tree only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TELDIR_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest and gtest_discover_tests run the target's executables through qemu-user, named here
# rather than left to binfmt_misc, which a build machine or a container may not have. Only the
# tests need it; without it they fail, naming the package. It is cached, so that the scripts
# that run a packaged teldir, such as packaging/check_packages.sh, read it from the build
# folder's CMakeCache.txt, as they read the binutils that CMake found for the target.
set(TELDIR_EMULATOR_PACKAGE qemu-user)
find_program(TELDIR_QEMU_PROGRAM ${TELDIR_CROSS_QEMU})
if(TELDIR_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TELDIR_QEMU_PROGRAM} -L /usr/${TELDIR_CROSS_TRIPLET}
      CACHE STRING "How the build machine runs the target's executables")
endif()
