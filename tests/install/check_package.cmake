# Builds the Debian package of the build tree with cpack into a fresh directory and checks its
# fields, that it holds exactly the expected files under /usr (listed with dpkg-deb -c), that its
# changelog's latest entry is its version, and, where lintian is installed, that lintian reports
# no error and no warning on it.
#   cmake -D BUILD_DIR=... -D WORK_DIR=... -D EXPECTED="bin/ptminstl;..." -D MANDIR=share/man
#         -D DOCDIR=share/doc/ptminstl -D VERSION=1.1.0-1 "-D LINKS=share/.../ptmres=ptmcfg"
#         [-D LINTIAN=/usr/bin/lintian]
#         -P check_package.cmake
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/installed_files.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

execute_process(COMMAND cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB packages ${WORK_DIR}/*.deb)
list(LENGTH packages count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack -G DEB failed (${status}, ${count} packages):\n${out}${err}")
endif()

# The fields of the package's control file.
foreach(field IN ITEMS Package Version Maintainer Depends Section Priority)
  execute_process(COMMAND dpkg-deb -f ${packages} ${field}
                  RESULT_VARIABLE status OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(field_${field} "${value}")
endforeach()
if(NOT field_Package STREQUAL "ptminstl" OR NOT field_Version STREQUAL "${VERSION}" OR
   NOT field_Maintainer STREQUAL "ptminstl developers <dev@ptminstl.invalid>" OR
   NOT field_Section STREQUAL "utils" OR NOT field_Priority STREQUAL "optional")
  message(FATAL_ERROR "package fields: Package [${field_Package}], Version [${field_Version}], "
                      "Maintainer [${field_Maintainer}], Section [${field_Section}], "
                      "Priority [${field_Priority}]")
endif()
if(NOT field_Depends MATCHES "libncursesw6" OR NOT field_Depends MATCHES "libc6")
  message(FATAL_ERROR "the package does not depend on the ncurses run time: [${field_Depends}]")
endif()

# The files it holds: the last column of dpkg-deb -c, directories left out; a link is listed by
# its name, and must lead to the file of the same directory that LINKS names for it.
execute_process(COMMAND dpkg-deb -c ${packages}
                RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -c failed (${status}): ${err}")
endif()
message(STATUS "dpkg-deb -c ${packages}:\n${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES "^-[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +\\./usr/(.+)$")
    list(APPEND found ${CMAKE_MATCH_1})
  elseif(line MATCHES "^l[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +\\./usr/(.+) -> ([^/]+)$")
    list(APPEND found ${CMAKE_MATCH_1})
    if(NOT "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}" IN_LIST LINKS)
      message(FATAL_ERROR "unexpected link in the package: ${line}")
    endif()
  elseif(NOT line STREQUAL "" AND NOT line MATCHES "^d")
    message(FATAL_ERROR "unexpected entry in the package: ${line}")
  endif()
endforeach()
list(SORT found)
installed_names("${EXPECTED}" ${MANDIR} expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "the package holds\n  ${found}\nnot\n  ${expected}")
endif()

# The latest entry of the changelog is the package's version.
execute_process(COMMAND dpkg-deb -x ${packages} ${WORK_DIR}/tree RESULT_VARIABLE status)
execute_process(COMMAND gzip -dc ${WORK_DIR}/tree/usr/${DOCDIR}/changelog.Debian.gz
                OUTPUT_VARIABLE changelog RESULT_VARIABLE unpacked)
if(NOT status EQUAL 0 OR NOT unpacked EQUAL 0 OR NOT changelog MATCHES "^ptminstl \\(${VERSION}\\) ")
  string(REGEX MATCH "^[^\n]*" latest "${changelog}")
  message(FATAL_ERROR "the changelog's latest entry [${latest}] is not version ${VERSION}")
endif()

# lintian at its default level: no error, no warning (notes and overridden tags are fine).
if(LINTIAN)
  execute_process(COMMAND ${LINTIAN} --fail-on error,warning ${packages}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "running with root privileges is not recommended!\n?" "" err "${err}")
  if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
    message(FATAL_ERROR "lintian ${packages} (${status}):\n${out}${err}")
  endif()
  message(STATUS "lintian ${packages}: nothing to report")
else()
  message(STATUS "lintian is not installed: the package was not checked with it")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
