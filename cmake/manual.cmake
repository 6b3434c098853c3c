# The manual page, doc/teldir.1.in, as it is installed: its .TH line gets the version and the
# day of the release from release.cmake. Where mandoc is found, the same page is also made
# into HTML, the manual of the Windows ZIP, whose examples a test checks.
configure_file(${PROJECT_SOURCE_DIR}/doc/teldir.1.in ${PROJECT_BINARY_DIR}/teldir.1 @ONLY)
file(STRINGS ${PROJECT_BINARY_DIR}/teldir.1 title REGEX "^\\.TH ")
string(REGEX REPLACE "([.+])" "\\\\\\1" shown_version "${TELDIR_VERSION}")
if(NOT title MATCHES " ${TELDIR_RELEASE_DAY} \"teldir ${shown_version}\" ")
  message(FATAL_ERROR "doc/teldir.1.in: its .TH line must read "
                      ".TH TELDIR 1 @TELDIR_RELEASE_DAY@ \"teldir @TELDIR_VERSION@\" ...")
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
