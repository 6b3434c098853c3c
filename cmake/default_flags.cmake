# Read by CMake as it enables C++, after its own defaults for the compiler are set and before they
# go into a new cache (CMakeLists.txt names this file in CMAKE_USER_MAKE_RULES_OVERRIDE_CXX). So it
# changes only the defaults: a caller who names CMAKE_CXX_FLAGS_RELEASE gets exactly those flags.
# flags.cmake says why Release builds at -O2.
string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE_INIT "${CMAKE_CXX_FLAGS_RELEASE_INIT}")
