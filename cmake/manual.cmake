# The manual page, doc/teldir.1.in, as it is installed: its .TH line gets the version from project()
# and the day from that version's section in CHANGELOG.md, "## VERSION - YYYY-MM-DD", so each is
# written in one place. Where mandoc is found, the same page is also made into HTML, the manual
# of the Windows ZIP, whose examples a test checks.
string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
set(day_pattern "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]")
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md release
     REGEX "^## ${version_pattern} - ${day_pattern}$")
if(NOT release)
  message(FATAL_ERROR "CHANGELOG.md has no section \"## ${PROJECT_VERSION} - YYYY-MM-DD\", "
                      "which gives the man page of version ${PROJECT_VERSION} its date")
endif()
list(GET release 0 release)
string(REGEX MATCH "${day_pattern}$" TELDIR_RELEASE_DAY "${release}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
configure_file(${PROJECT_SOURCE_DIR}/doc/teldir.1.in ${PROJECT_BINARY_DIR}/teldir.1 @ONLY)
file(STRINGS ${PROJECT_BINARY_DIR}/teldir.1 title REGEX "^\\.TH ")
if(NOT title MATCHES " ${TELDIR_RELEASE_DAY} \"teldir ${version_pattern}\" ")
  message(FATAL_ERROR "doc/teldir.1.in: its .TH line must read "
                      ".TH TELDIR 1 @TELDIR_RELEASE_DAY@ \"teldir @PROJECT_VERSION@\" ...")
endif()

find_program(MANDOC mandoc)
if(MANDOC)
  add_custom_command(OUTPUT teldir.html
    COMMAND ${MANDOC} -T html ${PROJECT_BINARY_DIR}/teldir.1 > teldir.html
    DEPENDS ${PROJECT_BINARY_DIR}/teldir.1 VERBATIM)
  add_custom_target(manual_html ALL DEPENDS teldir.html)
elseif(WIN32)
  message(WARNING "mandoc not found: teldir builds, but making its package fails until the "
                  "package mandoc is installed, as the package must hold the manual, teldir.html")
endif()
