# Run by CPack on the staged files before it makes each package. For the .deb alone it does
# what Debian's policy asks of a package and CPack does not: the binary loses the sections that
# strip leaves; the man page and the changelog are compressed with gzip -9n (no name or time in
# the header, so that a rebuild gives the same bytes); the project's CHANGELOG.md becomes
# Debian's changelog; the licence is given by the copyright file rather than a copy of LICENSE; and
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

file(REMOVE "${doc}/LICENSE")

# A version without a Debian revision makes a native package, whose changelog is changelog.gz,
# in Debian's format: CHANGELOG.md's sections become its entries. An unreleased section is dated
# by SOURCE_DATE_EPOCH, which string(TIMESTAMP) follows.
find_program(AWK awk REQUIRED)
string(TIMESTAMP now "%a, %d %b %Y %H:%M:%S +0000" UTC)
execute_process(
  COMMAND "${AWK}" -v "package=${CPACK_PACKAGE_NAME}" -v "version=${CPACK_PACKAGE_VERSION}"
          -v "maintainer=${CPACK_DEBIAN_PACKAGE_MAINTAINER}" -v "now=${now}"
          -f "${CPACK_TELDIR_DEBIAN_DIR}/changelog.awk" "${doc}/CHANGELOG.md"
  OUTPUT_FILE "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${doc}/CHANGELOG.md")
compress("${doc}/changelog")

file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(COPY_FILE "${CPACK_TELDIR_DEBIAN_DIR}/lintian-overrides"
     "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
