# Run by CPack on the staged files before it makes each package. For the .deb alone it does
# what Debian's policy asks of a package and CPack does not: the binary loses the sections that
# strip leaves; the man page, the changelog and the documents larger than 4 KB are compressed
# with gzip -9n (no name or time in the header, so that a rebuild gives the same bytes); Debian's
# changelog is written from packaging/debian/changelog.in; the licence is given by the copyright
# file rather than a copy of LICENSE; and lintian is told why the spelling of the prompts is
# kept. The modes of what is made here are set by package_modes.cmake.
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

configure_file("${CPACK_TELDIR_DEBIAN_DIR}/copyright" "${doc}/copyright" COPYONLY)

file(REMOVE "${doc}/LICENSE")

# A version without a Debian revision makes a native package, whose changelog is changelog.gz.
# Its one entry, for the version packaged, points to CHANGELOG.md, which tells every release;
# it is dated by SOURCE_DATE_EPOCH, which string(TIMESTAMP) follows.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file("${CPACK_TELDIR_DEBIAN_DIR}/changelog.in" "${doc}/changelog" @ONLY)
foreach(file IN ITEMS changelog README.md CHANGELOG.md)
  compress("${doc}/${file}")
endforeach()

configure_file("${CPACK_TELDIR_DEBIAN_DIR}/lintian-overrides"
               "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}" COPYONLY)
