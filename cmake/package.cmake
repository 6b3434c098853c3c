# CPack: `cpack` in the build folder makes a Debian package and a .tar.gz of the installed
# files. Their version and summary come from project().
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME teldir)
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

# What Debian asks beyond the installed files is added to the .deb's staged files by a script.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_extras.cmake)
set(CPACK_TELDIR_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)
set(CPACK_TELDIR_STRIP "${CMAKE_STRIP}")

include(CPack)
