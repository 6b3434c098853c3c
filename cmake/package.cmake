# CPack: `cpack` in the build folder makes the packages of the build's target: a Debian package
# and a .tar.gz on Linux, a .zip on Windows, a .tar.gz elsewhere. Their version and summary come
# from project().
if(WIN32)
  set(CPACK_GENERATOR ZIP)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR "DEB;TGZ")
else()
  set(CPACK_GENERATOR TGZ)
endif()
# The archives' names tell the processor, as teldir-VERSION-Linux-x86_64.tar.gz; a Windows
# one's name already does, as teldir-VERSION-win64.zip.
if(NOT WIN32)
  set(CPACK_SYSTEM_NAME "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(CPACK_PACKAGE_NAME teldir)
set(CPACK_PACKAGE_VERSION "${TELDIR_VERSION}")
set(CPACK_PACKAGE_VENDOR "teldir maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "teldir keeps a list of telephone numbers, each with a one-word name, for
the length of one run, and offers a numbered menu to add, edit, delete, list
and search them. It reads only standard input and writes only standard
output, so a script can pipe a whole session through it. Nothing is saved.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "teldir maintainers <maintainers@users.noreply.c-seed-c5932d3e.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Packages of the same sources are the same bytes, whoever builds them and under whatever umask.
# package_config.cmake gives every file the release's time, unless the caller has set
# SOURCE_DATE_EPOCH, and picks the program of each package. Before each package is made,
# debian_extras.cmake adds what Debian asks of a .deb and package_modes.cmake gives every staged
# file and folder a fixed mode; after, sorted_archive.cmake remakes the tarballs and the ZIP with
# an entry for each file and folder, in a fixed order and owned by root. Every package goes to the
# folder packages/ of the build folder, with its .sha256 beside it, so that what a build made
# lies apart from everything else the build writes.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_config.cmake)
set(CPACK_TELDIR_RELEASE_TIME "${TELDIR_RELEASE_TIME}")
set(CPACK_TELDIR_BINARY_DIR "${PROJECT_BINARY_DIR}")
if(TARGET teldir_static)
  set(CPACK_TELDIR_STATIC ON)
endif()
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_BINARY_DIR}/packages")
set(CPACK_PACKAGE_CHECKSUM SHA256)
# Every CPACK_ variable reaches cpack as it is written here, backslashes of regular expressions
# included.
set(CPACK_VERBATIM_VARIABLES ON)

# `cmake --build build --target package_source` makes the source tarball, teldir-VERSION.tar.gz:
# the source tree without git's folder, the build folders at its top, this build's folder and
# what the tests leave behind, as .gitignore has it. Made from a clean clone, that is every
# tracked file.
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" source_pattern "${PROJECT_SOURCE_DIR}")
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" binary_pattern "${PROJECT_BINARY_DIR}")
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME "${PROJECT_NAME}-${TELDIR_VERSION}")
set(CPACK_SOURCE_IGNORE_FILES "^${source_pattern}/\\.git(/|$)" "^${source_pattern}/build[^/]*/"
    "^${binary_pattern}/" "/__pycache__/" "/differential_failure\\.in$")

set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_extras.cmake
                            ${CMAKE_CURRENT_LIST_DIR}/package_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/sorted_archive.cmake)
set(CPACK_TELDIR_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)
set(CPACK_TELDIR_STRIP "${CMAKE_STRIP}")

# The one file that is run rather than read, where it lies under the staged prefix.
if(WIN32)
  set(CPACK_TELDIR_PROGRAM "teldir${CMAKE_EXECUTABLE_SUFFIX}")
else()
  set(CPACK_TELDIR_PROGRAM "${CMAKE_INSTALL_BINDIR}/teldir${CMAKE_EXECUTABLE_SUFFIX}")
endif()

include(CPack)
