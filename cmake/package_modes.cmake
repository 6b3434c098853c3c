# Run by CPack on the staged files before it makes each package, after debian_extras.cmake.
# Files made outside CPack's install step (the .deb's changelog, its lintian folders, the
# compressed documents) and the folders CPack makes itself would carry the modes that the
# builder's umask leaves, and each package records the modes it finds, so every staged folder is
# set to 0755, every file to 0644 and the program to 0755.
# The source tarball keeps the modes its files have, which sorted_archive.cmake makes 0644 or 0755.
if(CPACK_TELDIR_SOURCES)
  return()
endif()
set(read_write OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(run ${read_write} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
file(CHMOD_RECURSE "${CPACK_TEMPORARY_DIRECTORY}" FILE_PERMISSIONS ${read_write}
     DIRECTORY_PERMISSIONS ${run})
file(CHMOD "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_TELDIR_PROGRAM}"
     PERMISSIONS ${run})
