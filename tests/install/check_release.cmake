# Checks what a release is made of: the Debian source package's copyright is the licence of
# LICENSE as the build frames it (written again with PTM_GENERATE=1) and its changelog's latest
# entry is a revision of this version; CPack's source package holds no build output, demo, Debian
# build or version control files; and, where the sources are a git work tree, scripts/dist makes
# ptminstl-VERSION.tar.gz holding exactly the committed files under ptminstl-VERSION/, the same
# bytes each time.
#   cmake -D SOURCE_DIR=... -D BUILD_DIR=... -D WORK_DIR=... -D VERSION=1.1.0
#         -D COPYRIGHT=.../packaging/copyright -P check_release.cmake
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

set(debian_copyright ${SOURCE_DIR}/packaging/debian/copyright)
file(READ ${COPYRIGHT} expected)
file(READ ${debian_copyright} found)
if(NOT found STREQUAL expected)
  if("$ENV{PTM_GENERATE}" STREQUAL "1")
    file(WRITE ${debian_copyright} "${expected}")
    message(STATUS "wrote ${debian_copyright}")
  else()
    message(FATAL_ERROR "packaging/debian/copyright is not what the build makes of LICENSE "
                        "(${COPYRIGHT}); PTM_GENERATE=1 writes it again")
  endif()
endif()

file(STRINGS ${SOURCE_DIR}/packaging/debian/changelog latest LIMIT_COUNT 1)
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT latest MATCHES "^ptminstl \\(${version_pattern}-[0-9]+\\) ")
  message(FATAL_ERROR "packaging/debian/changelog's latest entry [${latest}] is not of ${VERSION}")
endif()

# Sets `result` to the entries of the tarball `tarball`, a line each.
function(tarball_entries tarball result)
  execute_process(COMMAND tar -tzf ${tarball} RESULT_VARIABLE status OUTPUT_VARIABLE listing
                  ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "tar -tzf ${tarball} failed (${status}): ${err}")
  endif()
  string(REGEX REPLACE "\n$" "" listing "${listing}")
  string(REPLACE "\n" ";" listing "${listing}")
  set(${result} "${listing}" PARENT_SCOPE)
endfunction()

set(refused "^[^/]+/(build[^/]*|obj-[^/]*|demo|debian|\\.git)(/|$)|(^|/)CMakeCache\\.txt$")
execute_process(COMMAND cpack --config ${BUILD_DIR}/CPackSourceConfig.cmake -B ${WORK_DIR}/cpack
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB source_packages ${WORK_DIR}/cpack/*.tar.gz)
if(NOT status EQUAL 0 OR NOT source_packages)
  message(FATAL_ERROR "cpack --config CPackSourceConfig.cmake failed (${status}):\n${out}${err}")
endif()
tarball_entries(${source_packages} entries)
foreach(entry IN LISTS entries)
  if(entry MATCHES "${refused}")
    message(FATAL_ERROR "CPack's source package holds ${entry}")
  endif()
endforeach()
list(LENGTH entries count)
message(STATUS "CPack's source package: ${count} entries, none of a build")

execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse --show-toplevel
                RESULT_VARIABLE status OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
file(REAL_PATH ${SOURCE_DIR} source_real)
if(NOT status EQUAL 0 OR NOT top STREQUAL source_real)
  message(STATUS "the sources are no git work tree: scripts/dist was not run")
  file(REMOVE_RECURSE ${WORK_DIR})
  return()
endif()
foreach(run IN ITEMS first second)
  execute_process(COMMAND ${SOURCE_DIR}/scripts/dist -o ${WORK_DIR}/${run}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(tarball ${WORK_DIR}/${run}/ptminstl-${VERSION}.tar.gz)
  if(NOT status EQUAL 0 OR NOT EXISTS ${tarball})
    message(FATAL_ERROR "scripts/dist failed (${status}) or made no ${tarball}:\n${out}${err}")
  endif()
  file(SHA256 ${tarball} sha_${run})
endforeach()
if(NOT sha_first STREQUAL sha_second)
  message(FATAL_ERROR "scripts/dist made two different tarballs of one commit")
endif()
execute_process(COMMAND git -C ${SOURCE_DIR} ls-tree -r --name-only HEAD
                OUTPUT_VARIABLE committed RESULT_VARIABLE status)
string(REGEX REPLACE "\n$" "" committed "${committed}")
string(REPLACE "\n" ";" committed "${committed}")
list(TRANSFORM committed PREPEND "ptminstl-${VERSION}/")
list(SORT committed)
tarball_entries(${tarball} entries)
list(FILTER entries EXCLUDE REGEX "/$") # the directories
list(SORT entries)
if(NOT entries STREQUAL committed)
  message(FATAL_ERROR "ptminstl-${VERSION}.tar.gz does not hold exactly the committed files:\n"
                      "  ${entries}\nnot\n  ${committed}")
endif()
list(LENGTH entries count)
file(SIZE ${tarball} size)
message(STATUS "ptminstl-${VERSION}.tar.gz: ${count} files, ${size} bytes, sha256 ${sha_first}")
file(REMOVE_RECURSE ${WORK_DIR})
