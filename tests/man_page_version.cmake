# Fails unless the footer of the man page in the source tree names the version given to
# project(), so that `man ./doc/teldir.1` tells the same version as the installed page.
file(STRINGS "${PAGE}" header REGEX "^\\.TH ")
if(NOT header MATCHES "\"teldir ([^\"]*)\"")
  message(FATAL_ERROR "${PAGE}: no \"teldir VERSION\" in its .TH line: ${header}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${PAGE} names version ${CMAKE_MATCH_1}; project() has ${VERSION}")
endif()
