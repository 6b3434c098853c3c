# Run by CPack after it has made each package, after sorted_archive.cmake, and so by the
# package_source target too: writes the build folder's teldir-VERSION-ARCH.buildinfo, in the
# form of Debian's .buildinfo. It holds the sum and size of every package of this version in the
# folder and of the one just made, which CPack copies into the folder, with its .sha256, only
# after this script; the Debian packages, at their installed versions, that hold the files that
# make those packages' bytes; the architectures; and SOURCE_DATE_EPOCH. So after cpack it lists
# the packages that cpack made, and after the package_source target the source tarball too.
# Nothing in it tells the builder, the build path or the time of the build: from the same
# packages installed it is the same bytes. Without dpkg, none is written.
find_program(DPKG_QUERY dpkg-query)
find_program(DPKG dpkg)
find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_QUERY OR NOT DPKG OR NOT DPKG_DEB)
  message(STATUS "buildinfo: none, as dpkg is not installed")
  return()
endif()
execute_process(COMMAND "${DPKG}" --print-architecture OUTPUT_VARIABLE build_architecture
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(host_architecture "${build_architecture}")
if(CPACK_TELDIR_HOST_ARCHITECTURE)
  set(host_architecture "${CPACK_TELDIR_HOST_ARCHITECTURE}")
endif()
set(version "${CPACK_PACKAGE_VERSION}")
set(folder "${CPACK_OUTPUT_FILE_PREFIX}")
set(buildinfo "${folder}/${CPACK_PACKAGE_NAME}-${version}-${host_architecture}.buildinfo")

# The packages: this version's that lie in the folder beside their .sha256, and the one just
# made, which replaces any of its name there.
string(REGEX REPLACE "([.+])" "\\\\\\1" version_pattern "${version}")
file(GLOB sums "${folder}/*.sha256")
set(names)
foreach(sum IN LISTS sums)
  string(REGEX REPLACE "\\.sha256$" "" package "${sum}")
  get_filename_component(name "${package}" NAME)
  if(name MATCHES "^${CPACK_PACKAGE_NAME}[-_]${version_pattern}[-_.]" AND EXISTS "${package}")
    list(APPEND names "${name}")
    set("path_${name}" "${package}")
  endif()
endforeach()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${package}" NAME)
  list(APPEND names "${name}")
  set("path_${name}" "${package}")
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)

# The files that make the packages' bytes. The compiler names the programs it runs and the
# libraries it links: the C library, static and shared, or MinGW-w64's msvcrt, the C++ library and
# GCC's own. A program named without a folder is found on PATH, as it is run; the compiler names
# one that it does not run, as Clang names GCC's cc1plus, as it is asked, and none is found.
set(files)
set(programs ${CPACK_TELDIR_BUILD_FILES})
foreach(program IN ITEMS cc1plus lto1 lto-wrapper collect2 as ld)
  execute_process(COMMAND "${CPACK_TELDIR_COMPILER}" -print-prog-name=${program}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND programs "${path}")
endforeach()
foreach(library IN ITEMS libc.a libc.so.6 libmsvcrt.a libstdc++.a libgcc.a)
  execute_process(COMMAND "${CPACK_TELDIR_COMPILER}" -print-file-name=${library}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  # A library that the compiler does not find comes back as its bare name.
  if(IS_ABSOLUTE "${path}")
    list(APPEND files "${path}")
  endif()
endforeach()
foreach(program IN LISTS programs)
  if(IS_ABSOLUTE "${program}")
    list(APPEND files "${program}")
  else()
    unset(program_path CACHE)
    find_program(program_path "${program}")
    if(program_path)
      list(APPEND files "${program_path}")
    endif()
  endif()
endforeach()
# The headers, as the compiler's dependency files of the packaged targets list them, where a
# package holds compiled code.
set(sources_only ON)
foreach(name IN LISTS names)
  if(NOT name STREQUAL "${CPACK_PACKAGE_NAME}-${version}.tar.gz")
    set(sources_only OFF)
  endif()
endforeach()
set(headers_known ON)
foreach(target IN LISTS CPACK_TELDIR_TARGETS)
  file(GLOB_RECURSE dependency_files "${CPACK_TELDIR_BINARY_DIR}/CMakeFiles/${target}.dir/*.d")
  if(NOT dependency_files AND NOT sources_only)
    set(headers_known OFF)
  endif()
  foreach(dependency_file IN LISTS dependency_files)
    file(READ "${dependency_file}" dependencies)
    string(REGEX MATCHALL "[^ \t\r\n\\\\:]+" dependencies "${dependencies}")
    foreach(path IN LISTS dependencies)
      string(FIND "${path}" "${CPACK_TELDIR_SOURCE_DIR}/" in_sources)
      string(FIND "${path}" "${CPACK_TELDIR_BINARY_DIR}/" in_build)
      if(IS_ABSOLUTE "${path}" AND NOT in_sources EQUAL 0 AND NOT in_build EQUAL 0)
        list(APPEND files "${path}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(NOT headers_known)
  message(WARNING "buildinfo: the compiler's dependency files are missing (Ninja removes them), "
                  "so the packages of the headers are not named")
endif()

# Each file is asked for by its path, through each symbolic link on the way to it, as /usr/bin/g++
# is of g++ and the g++-12 it points to of g++-12, and MinGW-w64's headers of one package and
# the files they point to of another; its folders' links and ".." are resolved, as dpkg knows a
# file by its folder's real path. /usr is merged into /, and dpkg knows a file of /bin or /lib
# under the path its package gives.
function(resolve_folder path out)
  get_filename_component(directory "${path}" DIRECTORY)
  get_filename_component(name "${path}" NAME)
  file(REAL_PATH "${directory}" directory)
  set(${out} "${directory}/${name}" PARENT_SCOPE)
endfunction()
set(wanted)
set(asked)
foreach(path IN LISTS files)
  file(REAL_PATH "${path}" real)
  list(APPEND wanted "${real}")
  resolve_folder("${path}" path)
  list(APPEND asked "${path}")
  while(IS_SYMLINK "${path}")
    get_filename_component(directory "${path}" DIRECTORY)
    file(READ_SYMLINK "${path}" path)
    if(NOT IS_ABSOLUTE "${path}")
      set(path "${directory}/${path}")
    endif()
    resolve_folder("${path}" path)
    list(APPEND asked "${path}")
  endwhile()
endforeach()
list(REMOVE_DUPLICATES wanted)
foreach(path IN LISTS asked)
  if(path MATCHES "^/usr(/(s?bin|lib[^/]*)/.*)$")
    list(APPEND asked "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES asked)
# dpkg-query fails when a path has no package, as /etc/alternatives/c++ has none; each path
# wanted is checked below.
execute_process(COMMAND "${DPKG_QUERY}" --search ${asked} OUTPUT_VARIABLE found ERROR_QUIET)
string(REGEX MATCHALL "[^\n]+" found "${found}")
set(package_specs)
set(held)
foreach(line IN LISTS found)
  if(line MATCHES "^([^ ,:]+(:[^ ,:]+)?(, [^ ,:]+(:[^ ,:]+)?)*): (/.*)$")
    string(REPLACE ", " ";" owners "${CMAKE_MATCH_1}")
    list(APPEND package_specs ${owners})
    list(APPEND held "${CMAKE_MATCH_5}")
  endif()
endforeach()
foreach(path IN LISTS wanted)
  string(REGEX REPLACE "^/usr(/(s?bin|lib[^/]*)/)" "\\1" merged "${path}")
  if(NOT path IN_LIST held AND NOT merged IN_LIST held)
    message(WARNING "buildinfo: no Debian package holds ${path}, so the buildinfo cannot name it")
  endif()
endforeach()

# Each .deb's dependencies come from the symbols files of the packages that it depends on, of
# the .deb's architecture, as libc6:arm64 for an arm64 .deb built on amd64.
foreach(name IN LISTS names)
  if(name MATCHES "\\.deb$")
    execute_process(COMMAND "${DPKG_DEB}" --field "${path_${name}}" Depends Architecture
                    OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCH "Architecture: ([^\n]+)" _ "${fields}")
    set(deb_architecture "${CMAKE_MATCH_1}")
    string(REGEX MATCH "Depends: ([^\n]+)" _ "${fields}")
    string(REGEX MATCHALL "(^|, )[^ ,(|]+" depends "${CMAKE_MATCH_1}")
    foreach(package IN LISTS depends)
      string(REGEX REPLACE "^, " "" package "${package}")
      list(APPEND package_specs "${package}:${deb_architecture}")
    endforeach()
  endif()
endforeach()
list(REMOVE_DUPLICATES package_specs)
if(NOT package_specs)
  message(FATAL_ERROR "buildinfo: no Debian package holds the files of the build")
endif()

# Each package at its installed version, with each that it depends on at exactly its version,
# as g++-12 on gcc-12, ld on the libbinutils that holds most of its code and libc6-dev on
# libc-dev-bin: made from the same sources, they are installed together, which apt would not do
# for an older version of one. dpkg is asked for each by name, and the package of the
# architecture wanted, or of all, is taken. Each is written as Debian writes it, NAME (= VERSION),
# with its architecture where that is not the build's own or all, and sorted.
set(format "\${Package} \${Architecture} \${Version} \${Depends}, \${Pre-Depends}\n")
set(depends)
set(done)
while(package_specs)
  set(asked ${package_specs})
  list(TRANSFORM asked REPLACE ":.*" "")
  list(REMOVE_DUPLICATES asked)
  # dpkg-query fails on a name that is not installed, as an alternative may not be.
  execute_process(COMMAND "${DPKG_QUERY}" --show "--showformat=${format}" ${asked}
                  OUTPUT_VARIABLE installed ERROR_QUIET)
  string(REGEX MATCHALL "[^\n]+" installed "${installed}")
  set(next)
  foreach(package_spec IN LISTS package_specs)
    string(REGEX MATCH "^([^:]+)(:(.+))?$" _ "${package_spec}")
    set(name "${CMAKE_MATCH_1}")
    set(wanted_architecture "${CMAKE_MATCH_3}")
    foreach(line IN LISTS installed)
      string(REGEX MATCH "^([^ ]+) ([^ ]+) ([^ ]+) (.*)$" _ "${line}")
      set(package "${CMAKE_MATCH_1}")
      set(architecture "${CMAKE_MATCH_2}")
      set(package_version "${CMAKE_MATCH_3}")
      set(exact "${CMAKE_MATCH_4}")
      if(NOT package STREQUAL name OR "${name}:${architecture}" IN_LIST done OR
         NOT (wanted_architecture MATCHES "^(|${architecture})$" OR architecture STREQUAL "all"))
        continue()
      endif()
      list(APPEND done "${name}:${architecture}")
      if(NOT architecture MATCHES "^(all|${build_architecture})$")
        string(APPEND package ":${architecture}")
      endif()
      list(APPEND depends "${package} (= ${package_version})")
      string(REGEX MATCHALL "[^ ,|:]+(:[^ ,|]+)? \\(= [^)]+\\)" exact "${exact}")
      list(TRANSFORM exact REPLACE "[ :].*" "")
      if(NOT architecture STREQUAL "all")
        list(TRANSFORM exact APPEND ":${architecture}")
      endif()
      list(APPEND next ${exact})
    endforeach()
  endforeach()
  set(package_specs ${next})
endwhile()
list(SORT depends)
list(JOIN depends ",\n " depends)

set(architectures "${host_architecture}")
set(checksums)
foreach(name IN LISTS names)
  if(name STREQUAL "${CPACK_PACKAGE_NAME}-${version}.tar.gz")
    string(APPEND architectures " source")
  endif()
  file(SHA256 "${path_${name}}" sum)
  file(SIZE "${path_${name}}" size)
  string(APPEND checksums "\n ${sum} ${size} ${name}")
endforeach()
set(host_line)
if(NOT host_architecture STREQUAL build_architecture)
  set(host_line "Host-Architecture: ${host_architecture}\n")
endif()
file(WRITE "${buildinfo}" "Format: 1.0
Source: ${CPACK_PACKAGE_NAME}
Binary: ${CPACK_PACKAGE_NAME}
Architecture: ${architectures}
Version: ${version}
Checksums-Sha256:${checksums}
Build-Architecture: ${build_architecture}
${host_line}Installed-Build-Depends:
 ${depends}
Environment:
 SOURCE_DATE_EPOCH=\"$ENV{SOURCE_DATE_EPOCH}\"
")
message(STATUS "buildinfo: ${buildinfo} written")
