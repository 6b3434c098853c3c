# The teldir of the Linux tarball, which is for the systems that the .deb does not reach: the same
# program linked statically, as a position-independent executable where the build is hardened, so
# that it runs with nothing else installed on any Linux kernel that the C library supports, as
# README.md's table of packages names them. teldir uses nothing of the C library that static
# linking breaks: no NSS, no iconv, no locales. It is built as static/teldir; the .deb keeps the
# dynamically linked teldir, as Debian's policy asks.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$"
   OR TELDIR_SANITIZE OR TELDIR_FUZZ)
  return()
endif()
# A C library without a static PIE (no rcrt1.o, as on s390x) gives no static teldir when the
# build is hardened; the tarball then holds the dynamically linked one, as the configure step says.
# The answer is cached under a name of each way of linking, so that turning the hardening on or
# off asks again.
include(CheckCXXSourceCompiles)
if(TELDIR_HARDENED)
  set(static_link -static-pie)
  set(links_static TELDIR_LINKS_STATIC_PIE)
else()
  set(static_link -static)
  set(links_static TELDIR_LINKS_STATIC)
endif()
set(CMAKE_REQUIRED_LINK_OPTIONS ${static_link})
check_cxx_source_compiles("int main() { return 0; }" ${links_static})
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(NOT ${links_static})
  message(STATUS "Static teldir: none, as ${static_link} does not link here; the tarball holds "
                 "the dynamically linked teldir")
  return()
endif()
add_executable(teldir_static src/main.cpp)
set_target_properties(teldir_static PROPERTIES OUTPUT_NAME teldir
                      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/static)
target_link_libraries(teldir_static PRIVATE teldir_core teldir_flags)
if(TELDIR_HARDENED)
  # CMake links a position-independent executable with -fPIE -pie; -static-pie takes the place
  # of that -pie, and Clang warns that it went unused. So the target's POSITION_INDEPENDENT_CODE
  # is unset, and it gets CMake's -fPIE by itself, to compile and link with.
  set_property(TARGET teldir_static PROPERTY POSITION_INDEPENDENT_CODE)
  target_compile_options(teldir_static PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  target_link_options(teldir_static PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
endif()
# With the libraries, which come last on the link line, after any -pie of the caller's own flags,
# so that the compiler takes this one.
target_link_libraries(teldir_static PRIVATE ${static_link})
