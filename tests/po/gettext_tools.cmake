# The PO files of ptmres judged by gettext's own tools, one check per MODE:
#   template  ptmres pot is po/ptminstl.pot, and msgfmt -c accepts it
#   po        msgfmt -c accepts what ptmres po prints of the German texts and of odd ones
#   msgmerge  msgmerge of po/de.po with the template changes no translation
#   msginit   msginit of the template gives a file that build-texts refuses as it stands (it
#             translates nothing) and takes with one entry translated
#   cmake -D MODE=... -D PTMRES=... -D SAMPLE=... -D SOURCE_DIR=... -D WORK_DIR=...
#         -P gettext_tools.cmake
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# Runs the command given, in WORK_DIR; fails the test unless it exits with 0.
function(run)
  execute_process(COMMAND ${ARGV} WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGV} failed (${status}):\n${out}${err}")
  endif()
  message(STATUS "${ARGV}: ${err}")
endfunction()

# Runs ptmres with the arguments given, its standard output into the file OUT.
function(ptmres_into out)
  execute_process(COMMAND ${PTMRES} ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE status OUTPUT_FILE ${WORK_DIR}/${out} ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ptmres ${ARGN} failed (${status}):\n${err}")
  endif()
endfunction()

# Fails unless the files A and B (in WORK_DIR) hold the same bytes.
function(same_bytes a b why)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/${a} ${WORK_DIR}/${b}
                  RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${a} and ${b} differ: ${why}")
  endif()
endfunction()

if(MODE STREQUAL "template")
  ptmres_into(made.pot pot)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/made.pot
                          ${SOURCE_DIR}/po/ptminstl.pot RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "po/ptminstl.pot is out of date: make it again with "
                        "'ptmres pot > po/ptminstl.pot'")
  endif()
  run(msgfmt -c -o /dev/null ${SOURCE_DIR}/po/ptminstl.pot)
elseif(MODE STREQUAL "po")
  # The sample's German texts, and texts with CR LF, a backslash, quotes and glyphs.
  run(${SAMPLE} --texts sample)
  ptmres_into(de.po po sample/PTMINSTL.RES)
  run(msgfmt -c -o /dev/null de.po)
  file(WRITE ${WORK_DIR}/odd.txt
       "0\t\"%s\" klaar.\\r\\n\n3\tGestopt\n7\t   ↨ \\\\ gaat \n21\t☺⌂ ≡\n")
  run(${PTMRES} build-texts odd.txt ODD.RES)
  ptmres_into(odd.po po ODD.RES)
  run(msgfmt -c -o /dev/null odd.po)
elseif(MODE STREQUAL "msgmerge")
  run(msgmerge -q -o merged.po ${SOURCE_DIR}/po/de.po ${SOURCE_DIR}/po/ptminstl.pot)
  run(${PTMRES} build-texts ${SOURCE_DIR}/po/de.po BEFORE.RES)
  run(${PTMRES} build-texts merged.po AFTER.RES)
  same_bytes(BEFORE.RES AFTER.RES "msgmerge changed a translation of po/de.po")
  file(READ ${WORK_DIR}/merged.po merged)
  if(merged MATCHES "#, fuzzy")
    message(FATAL_ERROR "msgmerge marked entries of po/de.po fuzzy")
  endif()
elseif(MODE STREQUAL "msginit")
  run(msginit --no-translator -l fr_FR.UTF-8 -i ${SOURCE_DIR}/po/ptminstl.pot -o fr.po)
  execute_process(COMMAND ${PTMRES} build-texts fr.po FR.RES WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 2 OR NOT err MATCHES "fr.po: no translated entry" OR EXISTS ${WORK_DIR}/FR.RES)
    message(FATAL_ERROR "the untranslated fr.po was not refused (${status}):\n${err}")
  endif()
  file(READ ${WORK_DIR}/fr.po po)
  string(REPLACE "msgctxt \"aborted\"\nmsgid \"Aborted\"\nmsgstr \"\""
                 "msgctxt \"aborted\"\nmsgid \"Aborted\"\nmsgstr \"Abandon\"" po "${po}")
  file(WRITE ${WORK_DIR}/fr.po "${po}")
  run(${PTMRES} build-texts fr.po FR.RES)
  ptmres_into(fr.txt texts FR.RES)
  file(READ ${WORK_DIR}/fr.txt shown)
  if(NOT shown STREQUAL "3\tAbandon\n")
    message(FATAL_ERROR "fr.po with one entry translated made a library of:\n${shown}")
  endif()
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
