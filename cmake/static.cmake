# The teldir of the Linux tarball, which is for the systems that the .deb does not reach: the same
# program linked statically, as a position-independent executable where the build is hardened, so
# that it runs on any Linux kernel from 3.2 (the oldest that the C library supports) with nothing
# else installed. teldir uses nothing of the C library that static linking breaks: no NSS, no
# iconv, no locales. It is built as static/teldir; the .deb keeps the dynamically linked teldir,
# as Debian's policy asks.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$"
   OR TELDIR_SANITIZE OR TELDIR_FUZZ)
  return()
endif()
add_executable(teldir_static src/main.cpp)
set_target_properties(teldir_static PROPERTIES OUTPUT_NAME teldir
                      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/static)
target_link_libraries(teldir_static PRIVATE teldir_core teldir_flags)
# With the libraries, which come last on the link line: of -pie and -static-pie, which CMake puts
# among the flags before them, the compiler takes the last one.
if(TELDIR_HARDENED)
  target_link_libraries(teldir_static PRIVATE -static-pie)
else()
  target_link_libraries(teldir_static PRIVATE -static)
endif()
