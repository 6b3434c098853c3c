# The version resource of teldir.exe, src/teldir.rc.in, which Windows shows among the file's
# properties: its version and description come from project(), its copyright line and the name
# of its licence from LICENSE, so that each is written in one place. The resource compiler is
# windres with MinGW, rc with MSVC.
enable_language(RC)

# FILEVERSION takes four numbers; the parts that project() leaves out are 0.
set(TELDIR_RC_VERSION)
foreach(part IN ITEMS MAJOR MINOR PATCH TWEAK)
  set(number "${PROJECT_VERSION_${part}}")
  if(number STREQUAL "")
    set(number 0)
  endif()
  list(APPEND TELDIR_RC_VERSION ${number})
endforeach()
list(JOIN TELDIR_RC_VERSION "," TELDIR_RC_VERSION)

# LICENSE starts with the licence's name, as "MIT License", and has one "Copyright (c) YEAR
# HOLDER" line.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence LIMIT_COUNT 1)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyright REGEX "^Copyright \\(c\\) ")
set(holder_pattern "^Copyright \\(c\\) [0-9]+([-, ]+[0-9]+)* (.+)$")
if(NOT licence MATCHES " License$" OR NOT copyright MATCHES "${holder_pattern}")
  message(FATAL_ERROR "LICENSE must start with the licence's name, as \"MIT License\", and hold "
                      "one line \"Copyright (c) YEAR HOLDER\"")
endif()
set(TELDIR_RC_HOLDER "${CMAKE_MATCH_2}")
set(TELDIR_RC_COPYRIGHT "${copyright}. ${licence}: see LICENSE.txt")
set(TELDIR_RC_DESCRIPTION "${PROJECT_DESCRIPTION}")
# A resource file's strings double a quote.
foreach(text IN ITEMS TELDIR_RC_HOLDER TELDIR_RC_COPYRIGHT TELDIR_RC_DESCRIPTION)
  string(REPLACE "\"" "\"\"" ${text} "${${text}}")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
configure_file(${PROJECT_SOURCE_DIR}/src/teldir.rc.in ${PROJECT_BINARY_DIR}/teldir.rc @ONLY)
target_sources(teldir PRIVATE ${PROJECT_BINARY_DIR}/teldir.rc)
