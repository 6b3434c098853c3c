# Run by CPack after it has made each package. CPack lays out the files of a .tar.gz or a .zip
# in the order in which the file system lists each folder, which differs from one file system
# to another, so such an archive is made anew here from the same staged files, sorted by name.
# As in CPack's own archives, each file then carries the time that SOURCE_DATE_EPOCH gives;
# a .zip holds that time as local time too, so the time zone is fixed. CPack sorts the .deb's
# files itself.
if(NOT CPACK_GENERATOR MATCHES "^(TGZ|ZIP)$")
  return()
endif()
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(create czf)
  set(format paxr)
else()
  set(create cf)
  set(format zip)
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${CPACK_TOPLEVEL_DIRECTORY}"
     "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT files)
list(JOIN files "\n" listing)
set(list_file "${CPACK_TOPLEVEL_DIRECTORY}/sorted-files.txt")
file(WRITE "${list_file}" "${listing}\n")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE "${package}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC
            "${CMAKE_COMMAND}" -E tar ${create} "${package}" --format=${format}
            "--files-from=${list_file}"
    WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
