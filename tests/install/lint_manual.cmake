# Checks one manual page with mandoc's lint: every message fails the test, except a reference
# to a manual that this machine does not have installed (those lookups depend on the machine,
# and the pages of the companion commands come later), and mandoc's notes on its own database.
#   cmake -D PAGE=man/ptminstl.1 -P lint_manual.cmake
if(NOT PAGE)
  message(FATAL_ERROR "usage: cmake -D PAGE=FILE -P lint_manual.cmake")
endif()
execute_process(COMMAND mandoc -Tlint ${PAGE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status MATCHES "^[01]$")
  message(FATAL_ERROR "mandoc -Tlint ${PAGE} failed (${status}):\n${out}${err}")
endif()
string(REPLACE "\n" ";" lines "${out}${err}")
set(findings "")
foreach(line IN LISTS lines)
  if(line STREQUAL "" OR line MATCHES "STYLE: referenced manual not found" OR
     line MATCHES "mandoc\\.db")
    continue()
  endif()
  string(APPEND findings "${line}\n")
endforeach()
if(findings)
  message(FATAL_ERROR "mandoc -Tlint ${PAGE}:\n${findings}")
endif()
