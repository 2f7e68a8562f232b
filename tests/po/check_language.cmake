# One language of po/LINGUAS judged as it ships: po/LANG.po passes msgfmt -c (its warnings of
# the \r escapes aside, which the closing messages need), ptmres build-texts makes it a library
# without a warning (every entry of the template translated, fitting its slot), the library is
# byte for byte the one the build installs, ptmres check finds nothing in it, and merged with the
# template (msgmerge --previous) it makes the same library without a warning: no entry of the
# template is missing from it or changed since (fuzzy), none left over (obsolete).
#   cmake -D LANGUAGE=de -D PTMRES=... -D SOURCE_DIR=... -D BUILT=.../de/PTMINSTL.RES
#         -D WORK_DIR=... -P check_language.cmake
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(po ${SOURCE_DIR}/po/${LANGUAGE}.po)

execute_process(COMMAND msgfmt -c -o /dev/null ${po} RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msgfmt -c refuses po/${LANGUAGE}.po (${status}):\n${err}")
endif()

execute_process(COMMAND ${PTMRES} build-texts ${po} ${WORK_DIR}/PTMINSTL.RES
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out STREQUAL "")
  message(FATAL_ERROR "ptmres build-texts po/${LANGUAGE}.po (${status}):\n${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/PTMINSTL.RES ${BUILT}
                RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "${BUILT} is not what po/${LANGUAGE}.po makes")
endif()

execute_process(COMMAND ${PTMRES} check ${WORK_DIR}/PTMINSTL.RES
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "ptmres check of po/${LANGUAGE}.po's library (${status}):\n${out}${err}")
endif()

execute_process(COMMAND msgmerge --quiet --previous -o ${WORK_DIR}/merged.po ${po}
                        ${SOURCE_DIR}/po/ptminstl.pot RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msgmerge of po/${LANGUAGE}.po with the template failed (${status}):\n${err}")
endif()
execute_process(COMMAND ${PTMRES} build-texts ${WORK_DIR}/merged.po ${WORK_DIR}/MERGED.RES
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out STREQUAL "")
  message(FATAL_ERROR "po/${LANGUAGE}.po is not up to date with po/ptminstl.pot: merged with it, "
                      "build-texts says (${status}):\n${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/MERGED.RES ${BUILT}
                RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "msgmerge with the template changes a translation of po/${LANGUAGE}.po")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
