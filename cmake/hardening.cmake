# Hardens teldir's own code as Debian's dpkg-buildflags hardens a package, wherever TELDIR_HARDEN
# is on and the build is for Linux with GCC or Clang. The caller's own flags, through CXXFLAGS and
# LDFLAGS or CMAKE_CXX_FLAGS and CMAKE_EXE_LINKER_FLAGS, come in addition: they do not turn it off.
# The sanitized and fuzzing builds go without it, as their instrumentation checks more than it.
# The configure step tells which way it went, and TELDIR_HARDENED says so to the rest of the build.
set(TELDIR_HARDENED OFF)
if(NOT TELDIR_HARDEN)
  message(STATUS "Hardening: off, as TELDIR_HARDEN is OFF")
  return()
endif()
if(TELDIR_SANITIZE OR TELDIR_FUZZ)
  message(STATUS "Hardening: off in the sanitized and fuzzing builds")
  return()
endif()
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  message(STATUS "Hardening: none for ${CMAKE_SYSTEM_NAME} with ${CMAKE_CXX_COMPILER_ID}; "
                 "only Linux builds with GCC or Clang are hardened")
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
target_compile_options(teldir_flags INTERFACE -fstack-protector-strong)
# Fortification needs optimisation; the compiler, or the caller's flags, may define it already,
# at another level.
target_compile_options(teldir_flags INTERFACE
  "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
target_link_options(teldir_flags INTERFACE -Wl,-z,relro,-z,now)
set(hardening "stack protector, fortified calls in optimised builds, PIE, full RELRO")

# On x86-64 this gives teldir's functions that can be reached indirectly an endbr64 landing pad;
# packaging/README.md says why that is all it gives.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fcf-protection TELDIR_CF_PROTECTION)
if(TELDIR_CF_PROTECTION)
  target_compile_options(teldir_flags INTERFACE -fcf-protection)
  string(APPEND hardening ", -fcf-protection")
endif()
set(TELDIR_HARDENED ON)
message(STATUS "Hardening: on (${hardening}); -DTELDIR_HARDEN=OFF turns it off")
