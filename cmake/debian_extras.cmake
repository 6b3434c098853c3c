# Run by CPack on the staged files before it makes each package. For the .deb alone it does
# what Debian's policy asks of a package and CPack does not: the binary loses the sections that
# strip leaves; the man page and the changelog are compressed with gzip -9n (no name or time in
# the header, so that a rebuild gives the same bytes); the doc folder gets a copyright file; and
# lintian is told why the spelling of the prompts is kept.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
find_program(GZIP gzip REQUIRED)

function(compress file)
  execute_process(COMMAND "${GZIP}" -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

if(CPACK_TELDIR_STRIP)
  execute_process(
    COMMAND "${CPACK_TELDIR_STRIP}" --remove-section=.comment --remove-section=.note
            "${root}/bin/teldir"
    COMMAND_ERROR_IS_FATAL ANY)
endif()

compress("${root}/share/man/man1/teldir.1")

file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_TELDIR_DEBIAN_DIR}/copyright" "${doc}/copyright")

# A version without a Debian revision makes a native package, whose changelog is changelog.gz.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog"
  "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
  "  * Release ${CPACK_PACKAGE_VERSION}; CHANGELOG.md in the source tells what it holds.\n\n"
  " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")
compress("${doc}/changelog")

file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(COPY_FILE "${CPACK_TELDIR_DEBIAN_DIR}/lintian-overrides"
     "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
