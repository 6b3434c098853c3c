# Run by CPack after it has made each package.
#
# CPack makes the .deb's outer ar archive from its members as they lie on disk, with the modes
# the builder's umask gave them, so it is made anew from the same members by GNU ar in its
# deterministic mode (D), which records each with mode 0644, owner 0 and time 0. CPack sorts the
# files in the .deb and makes them root's itself.
#
# CPack lays out the files of a .tar.gz or a .zip in the order in which the file system lists
# each folder, records the builder as each file's owner and gives no folder an entry of its own,
# so that unpacked folders would take the unpacker's umask. Such an archive is made anew here
# from the same staged files and folders, the top folder too: sorted by name, owned by root (user
# and group 0), each with the mode package_modes.cmake gave it and the time that
# SOURCE_DATE_EPOCH gives. In the source tarball, whose files and folders keep their own modes,
# every folder and a file that its owner may run become 0755 and any other file 0644, whatever
# the umask of the checkout and whether its folders hand down a set-group-ID bit. cmake -E tar
# cannot set an owner, so GNU tar and gzip make the tarball and Info-ZIP's zip, without its
# extra fields of owner and times (-X), the ZIP. A .zip holds its times as local time, so the
# time zone is fixed.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(AR ar REQUIRED)
  set(members_dir "${CPACK_TOPLEVEL_DIRECTORY}/deb-members")
  foreach(package IN LISTS CPACK_PACKAGE_FILES)
    file(REMOVE_RECURSE "${members_dir}")
    file(MAKE_DIRECTORY "${members_dir}")
    execute_process(COMMAND "${AR}" t "${package}" OUTPUT_VARIABLE members
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" members "${members}")
    execute_process(COMMAND "${AR}" x "${package}" WORKING_DIRECTORY "${members_dir}"
                    COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE "${package}")
    execute_process(COMMAND "${AR}" rcSD "${package}" ${members}
                    WORKING_DIRECTORY "${members_dir}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  return()
endif()
if(NOT CPACK_GENERATOR MATCHES "^(TGZ|ZIP)$")
  return()
endif()
# string(TIMESTAMP) gives the time that SOURCE_DATE_EPOCH sets, where it is set.
string(TIMESTAMP time "%s")

# A folder is named with a slash at its end, as the archives record it, so that sorted it comes
# just before what it holds.
file(RELATIVE_PATH top "${CPACK_TOPLEVEL_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE found LIST_DIRECTORIES true RELATIVE "${CPACK_TOPLEVEL_DIRECTORY}"
     "${CPACK_TEMPORARY_DIRECTORY}/*")
set(entries "${top}/")
foreach(entry IN LISTS found)
  if(IS_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}/${entry}")
    string(APPEND entry /)
  endif()
  list(APPEND entries "${entry}")
endforeach()
list(SORT entries)
list(JOIN entries "\n" listing)
set(list_file "${CPACK_TOPLEVEL_DIRECTORY}/sorted-entries.txt")
file(WRITE "${list_file}" "${listing}\n")

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE "${package}")
  if(CPACK_GENERATOR STREQUAL "TGZ")
    find_program(TAR NAMES gtar tar REQUIRED)
    find_program(GZIP gzip REQUIRED)
    execute_process(
      COMMAND "${TAR}" --create --format=ustar --owner=0 --group=0 --numeric-owner
              "--mtime=@${time}" --mode=a+rX,u+w,go-w,ug-s --no-recursion
              "--files-from=${list_file}"
      COMMAND "${GZIP}" -9n
      OUTPUT_FILE "${package}" WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}"
      COMMAND_ERROR_IS_FATAL ANY)
  else()
    find_program(ZIP zip REQUIRED)
    find_program(TOUCH touch REQUIRED)
    execute_process(COMMAND "${TOUCH}" -d "@${time}" ${entries}
                    WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}" COMMAND_ERROR_IS_FATAL ANY)
    # Without -r, a folder that zip is given becomes an entry of its own, without what it holds,
    # which comes in the list's order.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "${ZIP}" -X -q "${package}" -@
                    INPUT_FILE "${list_file}" WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
