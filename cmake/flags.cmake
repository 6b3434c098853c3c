# The flags of teldir's own code, in the target teldir_flags, which each of its targets links;
# code built from elsewhere, such as GoogleTest in the cross build, keeps its own.
add_library(teldir_flags INTERFACE)
if(MSVC)
  target_compile_options(teldir_flags INTERFACE /W4 $<$<BOOL:${TELDIR_WERROR}>:/WX>)
  # MSVC warns of standard C functions such as strerror in favour of its own _s forms, which
  # would make /WX refuse standard code.
  target_compile_definitions(teldir_flags INTERFACE _CRT_SECURE_NO_WARNINGS)
else()
  target_compile_options(teldir_flags INTERFACE -Wall -Wextra -Wpedantic
                         $<$<BOOL:${TELDIR_WERROR}>:-Werror>)
endif()
if(NOT WIN32)
  # A file's offset is 64 bits wide on 32-bit systems too: with a 32-bit off_t, moving it back
  # in a file of over 2 GiB moves it, then fails with EOVERFLOW, which would be a false seek
  # error.
  target_compile_definitions(teldir_flags INTERFACE _FILE_OFFSET_BITS=64)
endif()

# Release optimises at -O2 by default, as Debian builds its packages, rather than CMake's -O3:
# at -O3 GCC unrolls the table's block test into sixteen compares and branches before it could
# make vector compares of it, which costs more than all that -O3 gains elsewhere. The default is
# changed in default_flags.cmake, before it goes into the cache, so that a caller's own
# CMAKE_CXX_FLAGS_RELEASE, such as "-O3 -DNDEBUG", is used as given.

if(TELDIR_SANITIZE OR TELDIR_FUZZ)
  # The assertions stay on, whatever the build type, so that the checked builds check them too.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -UNDEBUG)
  add_link_options(-fsanitize=address,undefined)
  if(TELDIR_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
else()
  # Every prompt and every answer crosses from the dialogues into the console layer; link-time
  # optimisation lets those small calls inline.
  include(CheckIPOSupported)
  check_ipo_supported(RESULT ipo_supported LANGUAGES CXX)
  if(ipo_supported)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
  endif()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/hardening.cmake)

# MinGW's linker stamps each executable with the time of the link, which would make every
# package of the same sources differ.
if(MINGW)
  target_link_options(teldir_flags INTERFACE -Wl,--no-insert-timestamp)
endif()
