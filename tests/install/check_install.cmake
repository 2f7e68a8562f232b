# Installs the build tree with `cmake --install --prefix` into a fresh directory and checks that
# it holds exactly the expected files, that each manual page is the one in man/, and that the
# installed ptminstl runs and refuses to start without a PTM.EXE (it takes no arguments, so
# --help changes nothing). Programs with a --help of their own are asked for it.
#   cmake -D BUILD_DIR=... -D SOURCE_DIR=... -D WORK_DIR=... -D EXPECTED="bin/ptminstl;..."
#         -D BINDIR=bin -D MANDIR=share/man [-D HELP_PROGRAMS="..."] -P check_install.cmake
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/empty)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${out}${err}")
endif()

file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
list(SORT found)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "the installed tree holds\n  ${found}\nnot\n  ${expected}")
endif()

foreach(file IN LISTS expected)
  if(file MATCHES "^${MANDIR}/man[1-9]/(.+)$")
    file(SHA256 ${prefix}/${file} installed)
    file(SHA256 ${SOURCE_DIR}/man/${CMAKE_MATCH_1} source)
    if(NOT installed STREQUAL source)
      message(FATAL_ERROR "${file} is not man/${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()

# Without a PTM.EXE in the current directory, the installer stops before it needs a terminal.
# Its standard output goes through a file, which keeps the CR of the line end.
foreach(arguments IN ITEMS "" "--help")
  execute_process(COMMAND ${prefix}/${BINDIR}/ptminstl ${arguments}
                  WORKING_DIRECTORY ${WORK_DIR}/empty INPUT_FILE /dev/null
                  OUTPUT_FILE ${WORK_DIR}/out RESULT_VARIABLE status ERROR_VARIABLE err)
  file(READ ${WORK_DIR}/out out HEX)
  string(HEX "Error locating PTM.EXE.\r\n" refusal)
  if(NOT status EQUAL 2 OR NOT out STREQUAL refusal OR NOT err STREQUAL "")
    message(FATAL_ERROR "installed ptminstl ${arguments} in an empty directory: status "
                        "${status}, standard output (hex) [${out}], standard error [${err}]")
  endif()
endforeach()

foreach(program IN LISTS HELP_PROGRAMS)
  execute_process(COMMAND ${prefix}/${BINDIR}/${program} --help
                  WORKING_DIRECTORY ${WORK_DIR}/empty INPUT_FILE /dev/null
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out MATCHES "^usage: ${program} " OR NOT err STREQUAL "")
    message(FATAL_ERROR "installed ${program} --help: status ${status}, standard output "
                        "[${out}], standard error [${err}]")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
