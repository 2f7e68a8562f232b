# Checks one manual page with mandoc's lint: every message fails the test, except mandoc's notes
# on its own database and a reference that mandoc could not find where the reference is sound.
# mandoc looks a reference up only in the system's own manual directories, whatever -M, -m or
# MANPATH say, so it cannot find our pages before they are installed: a reference to a page is
# sound when that page is in the page's own directory (man/), or when it is one of the system's
# manuals below, which a machine may lack. Any other reference, such as a misspelt page of ours,
# fails.
#   cmake -D PAGE=man/ptminstl.1 -P lint_manual.cmake
cmake_policy(VERSION 3.25)
if(NOT PAGE)
  message(FATAL_ERROR "usage: cmake -D PAGE=FILE -P lint_manual.cmake")
endif()
set(system_manuals "flock 2" "msgfmt 1" "msginit 1" "msgmerge 1")

execute_process(COMMAND mandoc -Tlint ${PAGE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status MATCHES "^[01]$")
  message(FATAL_ERROR "mandoc -Tlint ${PAGE} failed (${status}):\n${out}${err}")
endif()
get_filename_component(pages ${PAGE} DIRECTORY)
string(REPLACE "\n" ";" lines "${out}${err}")
set(findings "")
foreach(line IN LISTS lines)
  # The pages name the release they belong to in .Os, which mandoc takes for a foreign system.
  if(line STREQUAL "" OR line MATCHES "mandoc\\.db" OR
     line MATCHES "STYLE: operating system explicitly specified: Os ptminstl ")
    continue()
  endif()
  if(line MATCHES "STYLE: referenced manual not found: Xr ([^ ]+) ([^ ]+)")
    set(name ${CMAKE_MATCH_1})
    set(section ${CMAKE_MATCH_2})
    if(EXISTS ${pages}/${name}.${section} OR "${name} ${section}" IN_LIST system_manuals)
      continue()
    endif()
  endif()
  string(APPEND findings "${line}\n")
endforeach()
if(findings)
  message(FATAL_ERROR "mandoc -Tlint ${PAGE}:\n${findings}")
endif()
