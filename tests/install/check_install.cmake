# Installs the build tree with `cmake --install --prefix --strip` into a fresh directory and checks
# that it holds exactly the expected files; that the programs are stripped; that each manual page
# is its page in man/, gzipped, with its .Os naming the release; that the completion is the script
# in completion/ as ptmcfg, and ptmres a link to it; that the copyright holds the licence of LICENSE; and
# that the installed programs run: ptminstl refuses to start without a PTM.EXE, and every program
# asked for --help gives its usage.
#   cmake -D BUILD_DIR=... -D SOURCE_DIR=... -D WORK_DIR=... -D EXPECTED="bin/ptminstl;..."
#         -D BINDIR=bin -D MANDIR=share/man -D DOCDIR=share/doc/ptminstl
#         -D COMPLETIONS_DIR=share/bash-completion/completions "-D OS=ptminstl 1.1.0"
#         [-D HELP_PROGRAMS="..."] -P check_install.cmake
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/installed_files.cmake)
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/empty)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --strip
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install --strip failed (${status}):\n${out}${err}")
endif()

file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
list(SORT found)
# The files of a Debian package are the package's own, not the install's.
foreach(file IN LISTS found)
  if(file MATCHES "(^|/)lintian/|changelog\\.Debian")
    message(FATAL_ERROR "cmake --install installed ${file}, a file of the Debian package")
  endif()
endforeach()
installed_names("${EXPECTED}" ${MANDIR} expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "the installed tree holds\n  ${found}\nnot\n  ${expected}")
endif()

# Stripped: no symbol table and no debugging sections left in a program.
find_program(READELF readelf REQUIRED)
foreach(file IN LISTS expected)
  if(file MATCHES "^${BINDIR}/")
    execute_process(COMMAND ${READELF} -S --wide ${prefix}/${file}
                    RESULT_VARIABLE status OUTPUT_VARIABLE sections ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR sections MATCHES "\\.symtab|\\.debug_")
      message(FATAL_ERROR "${file} is not stripped (${status}${err}):\n${sections}")
    endif()
  endif()
endforeach()

# A page as installed is its page in man/, but for the .Os line, which names the release.
find_program(GZIP gzip REQUIRED)
foreach(file IN LISTS expected)
  if(file MATCHES "^${MANDIR}/man[1-9]/(.+)\\.gz$")
    set(name ${CMAKE_MATCH_1})
    execute_process(COMMAND ${GZIP} -dc ${prefix}/${file} OUTPUT_VARIABLE page
                    RESULT_VARIABLE status)
    file(READ ${SOURCE_DIR}/man/${name} source)
    string(REGEX MATCH "(^|\n)\\.Os[^\n]*" os_line "${page}")
    string(REGEX REPLACE "(^|\n)\\.Os[^\n]*" "\\1.Os" page "${page}")
    string(REGEX REPLACE "(^|\n)\\.Os[^\n]*" "\\1.Os" source "${source}")
    if(NOT status EQUAL 0 OR NOT page STREQUAL source)
      message(FATAL_ERROR "${file} is not man/${name}, gzipped (${status})")
    endif()
    string(STRIP "${os_line}" os_line)
    if(NOT os_line STREQUAL ".Os ${OS}")
      message(FATAL_ERROR "${file}: [${os_line}], not [.Os ${OS}]")
    endif()
  endif()
endforeach()

file(SHA256 ${prefix}/${COMPLETIONS_DIR}/ptmcfg installed)
file(SHA256 ${SOURCE_DIR}/completion/ptm-completion.bash script)
if(NOT installed STREQUAL script OR IS_SYMLINK ${prefix}/${COMPLETIONS_DIR}/ptmcfg)
  message(FATAL_ERROR "${COMPLETIONS_DIR}/ptmcfg is not completion/ptm-completion.bash")
endif()
if(IS_SYMLINK ${prefix}/${COMPLETIONS_DIR}/ptmres)
  file(READ_SYMLINK ${prefix}/${COMPLETIONS_DIR}/ptmres target)
endif()
if(NOT target STREQUAL "ptmcfg")
  message(FATAL_ERROR "${COMPLETIONS_DIR}/ptmres is not a link to ptmcfg [${target}]")
endif()

# The licence text of LICENSE, as the copyright's formatted text holds it: each line behind one
# blank, an empty line as ".".
file(READ ${SOURCE_DIR}/LICENSE license)
string(FIND "${license}" "Permission is hereby granted" at)
string(SUBSTRING "${license}" ${at} -1 license)
file(READ ${prefix}/${DOCDIR}/copyright copyright)
string(REGEX REPLACE "\n \\.\n" "\n\n" copyright "${copyright}")
string(REPLACE "\n " "\n" copyright "${copyright}")
string(FIND "${copyright}" "\nLicense: Expat\n${license}" at)
if(at LESS 0)
  message(FATAL_ERROR "${DOCDIR}/copyright does not end in the licence of LICENSE:\n${copyright}")
endif()

# Without a PTM.EXE in the current directory, the installer stops before it needs a terminal.
# Its standard output goes through a file, which keeps the CR of the line end; standard error
# says why in one line.
execute_process(COMMAND ${prefix}/${BINDIR}/ptminstl
                WORKING_DIRECTORY ${WORK_DIR}/empty INPUT_FILE /dev/null
                OUTPUT_FILE ${WORK_DIR}/out RESULT_VARIABLE status ERROR_VARIABLE err)
file(READ ${WORK_DIR}/out out HEX)
string(HEX "Error locating PTM.EXE.\r\n" refusal)
if(NOT status EQUAL 2 OR NOT out STREQUAL refusal OR
   NOT err MATCHES "^ptminstl: PTM\\.EXE: no such file in [^\n]*/empty\n$")
  message(FATAL_ERROR "installed ptminstl in an empty directory: status ${status}, standard "
                      "output (hex) [${out}], standard error [${err}]")
endif()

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
