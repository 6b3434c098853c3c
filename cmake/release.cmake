# The release's version and day, from CHANGELOG.md, so that each is written in one place. The
# newest section there is either this version's, "## VERSION - YYYY-MM-DD", or "## Unreleased",
# which gathers the changes made since this version. TELDIR_VERSION is the version that the
# packages, the manual and version.txt show: project()'s own for a release, and with
# "+unreleased" after it for a tree between releases, which comes after that release and is
# none. TELDIR_RELEASE_DAY, the day of this version's section, dates the man page, and
# TELDIR_RELEASE_TIME, the start of that day in UTC in seconds since 1970, is the time of every
# file in the packages. All come from the sources alone, so a build from the source tarball,
# without git, gets the same as one from a clone.
string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
set(day_pattern "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]")
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md sections REGEX "^## ")
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md release
     REGEX "^## ${version_pattern} - ${day_pattern}$")
if(NOT release)
  message(FATAL_ERROR "CHANGELOG.md has no section \"## ${PROJECT_VERSION} - YYYY-MM-DD\", "
                      "which gives version ${PROJECT_VERSION} its date")
endif()
list(GET release 0 release)
list(GET sections 0 newest)
if(newest STREQUAL "## Unreleased")
  set(TELDIR_VERSION "${PROJECT_VERSION}+unreleased")
elseif(newest STREQUAL release)
  set(TELDIR_VERSION "${PROJECT_VERSION}")
else()
  message(FATAL_ERROR "CHANGELOG.md's newest section is \"${newest}\": it must be \"${release}\", "
                      "or \"## Unreleased\" above it")
endif()
string(REGEX MATCH "${day_pattern}$" TELDIR_RELEASE_DAY "${release}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

# Days from 1970-01-01 to the day, by the proleptic Gregorian calendar, counting each year from
# March so that the leap day comes last. Leading zeros go first, as math() would not take them.
string(REGEX MATCHALL "[0-9]+" parts "${TELDIR_RELEASE_DAY}")
list(TRANSFORM parts REPLACE "^0+([0-9])" "\\1")
list(GET parts 0 year)
list(GET parts 1 month)
list(GET parts 2 day)
if(month LESS_EQUAL 2)
  math(EXPR year "${year} - 1")
  math(EXPR month "${month} + 9")
else()
  math(EXPR month "${month} - 3")
endif()
math(EXPR days "${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400
                + (153 * ${month} + 2) / 5 + ${day} - 1 - 719468")
math(EXPR TELDIR_RELEASE_TIME "${days} * 86400")
