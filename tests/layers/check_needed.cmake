# Fails when the program PROGRAM needs a shared library whose name matches REFUSED: the
# companions are built without the terminal layer, so no curses library may be among them.
#
# Run as: cmake -D READELF=<readelf> -D PROGRAM=<file> -D REFUSED=<regex> -P check_needed.cmake
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} -d ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[([^]\n]+)\\]" needed "${dynamic}")
foreach(entry IN LISTS needed)
  string(REGEX REPLACE ".*\\[(.+)\\]" "\\1" library "${entry}")
  message("${PROGRAM} needs ${library}")
  if(library MATCHES "${REFUSED}")
    message(FATAL_ERROR "${PROGRAM} needs ${library}")
  endif()
endforeach()
