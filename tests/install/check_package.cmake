# Builds the Debian package of the build tree with cpack into a fresh directory and checks its
# fields and, listed with dpkg-deb -c, that it holds exactly the expected files under /usr.
#   cmake -D BUILD_DIR=... -D WORK_DIR=... -D EXPECTED="bin/ptminstl;..." -D VERSION=1.1.0
#         -P check_package.cmake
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
foreach(field IN ITEMS Package Version Maintainer Depends)
  execute_process(COMMAND dpkg-deb -f ${packages} ${field}
                  RESULT_VARIABLE status OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(field_${field} "${value}")
endforeach()
if(NOT field_Package STREQUAL "ptminstl" OR NOT field_Version STREQUAL "${VERSION}" OR
   NOT field_Maintainer STREQUAL "ptminstl developers <dev@ptminstl.invalid>")
  message(FATAL_ERROR "package fields: Package [${field_Package}], Version [${field_Version}], "
                      "Maintainer [${field_Maintainer}]")
endif()
if(NOT field_Depends MATCHES "libncursesw6" OR NOT field_Depends MATCHES "libc6")
  message(FATAL_ERROR "the package does not depend on the ncurses run time: [${field_Depends}]")
endif()

# The files it holds: the last column of dpkg-deb -c, directories left out.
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
  elseif(NOT line STREQUAL "" AND NOT line MATCHES "^d")
    message(FATAL_ERROR "unexpected entry in the package: ${line}")
  endif()
endforeach()
list(SORT found)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "the package holds\n  ${found}\nnot\n  ${expected}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
