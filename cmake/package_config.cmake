# Read by cpack before it makes each package.
#
# Every file in a package carries the time that SOURCE_DATE_EPOCH gives, which is set here, unless
# the caller has set it, to the start of the release's day in CHANGELOG.md (release.cmake). So a
# package made from a clone and one made from the source tarball, without git, carry the same
# time, whenever either is built.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_TELDIR_RELEASE_TIME}")
endif()

# The source tarball is the one package made from the source tree as it lies rather than from what
# the build installs.
if(CPACK_INSTALLED_DIRECTORIES)
  set(CPACK_TELDIR_SOURCES ON)
  return()
endif()

# The Linux tarball holds the statically linked teldir, and the .deb the dynamically linked one,
# each with the same documents.
if(CPACK_TELDIR_STATIC AND CPACK_GENERATOR MATCHES "^(DEB|TGZ)$")
  set(program program)
  if(CPACK_GENERATOR STREQUAL "TGZ")
    set(program static_program)
  endif()
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_TELDIR_BINARY_DIR};teldir;documents;/"
                                   "${CPACK_TELDIR_BINARY_DIR};teldir;${program};/")
endif()
