# Read by cpack before it makes each package. Unless the caller has set SOURCE_DATE_EPOCH, it is
# set here to the time of the last commit, where the sources are a git checkout, so that every
# file in the package carries that time rather than the time of the build.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_TELDIR_GIT)
  execute_process(
    COMMAND "${CPACK_TELDIR_GIT}" -C "${CPACK_TELDIR_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed
    ERROR_QUIET)
  if(NOT failed AND commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
  endif()
endif()
