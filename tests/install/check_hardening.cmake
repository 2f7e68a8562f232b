# Reads one built program with readelf and fails when it lacks a protection the build gave it
# (cmake/Hardening.cmake says which, in EXPECTED): relro, a read-only relocation segment
# (GNU_RELRO); bind_now, every symbol bound at start-up (BIND_NOW or the NOW flag); stack_protector,
# the stack protector's failure call (__stack_chk_fail); fortify, the C library's checking
# calls (__memcpy_chk and the others of the *_chk family).
#   cmake -D READELF=readelf -D PROGRAM=build/ptmcfg "-D EXPECTED=relro;bind_now;..."
#         -P check_hardening.cmake
cmake_policy(VERSION 3.25)
if(NOT READELF OR NOT PROGRAM)
  message(FATAL_ERROR "usage: cmake -D READELF=FILE -D PROGRAM=FILE -D EXPECTED=LIST "
                      "-P check_hardening.cmake")
endif()

# readelf OPTION...: its output, in `out`.
function(read_program out)
  execute_process(COMMAND ${READELF} ${ARGN} ${PROGRAM} RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} ${ARGN} ${PROGRAM} failed (${status}): ${err}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()
read_program(segments -lW)
read_program(dynamic -dW)
read_program(symbols --dyn-syms -W)

string(REGEX MATCHALL "__[a-z0-9_]+_chk" checking_calls "${symbols}")
list(REMOVE_ITEM checking_calls __stack_chk)
list(REMOVE_DUPLICATES checking_calls)
set(missing)
foreach(protection IN LISTS EXPECTED)
  if(protection STREQUAL "relro")
    set(found "${segments}")
    set(shown_by "GNU_RELRO segment")
    set(pattern "GNU_RELRO")
  elseif(protection STREQUAL "bind_now")
    set(found "${dynamic}")
    set(shown_by "BIND_NOW in the dynamic section")
    set(pattern "\\((FLAGS|FLAGS_1)\\)[^\n]*(BIND_NOW|NOW)")
  elseif(protection STREQUAL "stack_protector")
    set(found "${symbols}")
    set(shown_by "__stack_chk_fail among the dynamic symbols")
    set(pattern "__stack_chk_fail")
  elseif(protection STREQUAL "fortify")
    set(found "${checking_calls}")
    set(shown_by "*_chk call among the dynamic symbols")
    set(pattern "_chk")
  else()
    message(FATAL_ERROR "unknown protection ${protection}")
  endif()
  if(found MATCHES "${pattern}")
    message(STATUS "${PROGRAM}: ${protection}: ${shown_by}")
  else()
    list(APPEND missing "${protection} (no ${shown_by})")
  endif()
endforeach()
if(checking_calls)
  message(STATUS "${PROGRAM}: checking calls: ${checking_calls}")
endif()
if(missing)
  string(REPLACE ";" ", " missing "${missing}")
  message(FATAL_ERROR "${PROGRAM} is built without ${missing}")
endif()
