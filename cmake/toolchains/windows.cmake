# The kind windows: teldir.exe cross-built for 64-bit Windows with MinGW-w64, its tests run
# under Wine, and its package the win64 ZIP:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/windows.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model: GoogleTest does not build with the win32 one.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
# The resource compiler, for the version resource of teldir.exe.
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Static linking, so that teldir.exe and the tests need no DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Headers and libraries come from the MinGW-w64 tree only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest and gtest_discover_tests run the Windows executables through Wine. Only the tests need
# it; without it they fail, naming the package. It is cached, as in linux-cross.cmake.
set(TELDIR_EMULATOR_PACKAGE wine)
find_program(WINE_PROGRAM wine)
if(WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_PROGRAM}
      CACHE STRING "How the build machine runs the target's executables")
endif()
