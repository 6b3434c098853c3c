# Run by CPack after it has made each package.
#
# CPack makes the .deb's outer ar archive from its members as they lie on disk, with the modes
# the builder's umask gave them, so it is made anew from the same members by GNU ar in its
# deterministic mode (D), which records each with mode 0644, owner 0 and time 0. CPack sorts the
# files in the .deb and makes them root's itself.
#
# CPack lays out the files of a .tar.gz or a .zip in the order in which the file system lists
# each folder, and records the builder as each file's owner, so such an archive is made anew
# here from the same staged files: sorted by name, owned by root (user and group 0), each file
# with the mode package_modes.cmake gave it and the time that SOURCE_DATE_EPOCH gives. In the
# source tarball, whose files keep their own modes, a file that its owner may run becomes 0755
# and any other 0644, whatever the umask of the checkout. cmake -E tar cannot set an owner, so
# GNU tar and gzip make the tarball and Info-ZIP's zip, without its extra fields of owner and
# times (-X), the ZIP. A .zip holds its times as local time, so the time zone is fixed.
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

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${CPACK_TOPLEVEL_DIRECTORY}"
     "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT files)
list(JOIN files "\n" listing)
set(list_file "${CPACK_TOPLEVEL_DIRECTORY}/sorted-files.txt")
file(WRITE "${list_file}" "${listing}\n")

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE "${package}")
  if(CPACK_GENERATOR STREQUAL "TGZ")
    find_program(TAR NAMES gtar tar REQUIRED)
    find_program(GZIP gzip REQUIRED)
    execute_process(
      COMMAND "${TAR}" --create --format=ustar --owner=0 --group=0 --numeric-owner
              "--mtime=@${time}" --mode=a+rX,u+w,go-w --no-recursion
              "--files-from=${list_file}"
      COMMAND "${GZIP}" -9n
      OUTPUT_FILE "${package}" WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}"
      COMMAND_ERROR_IS_FATAL ANY)
  else()
    find_program(ZIP zip REQUIRED)
    find_program(TOUCH touch REQUIRED)
    execute_process(COMMAND "${TOUCH}" -d "@${time}" ${files}
                    WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "${ZIP}" -X -D -q "${package}" -@
                    INPUT_FILE "${list_file}" WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
