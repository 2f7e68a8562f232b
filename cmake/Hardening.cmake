# The hardening and the build paths of the project's own builds: every target is compiled with
# the fortified C library calls, the strong stack protector, stack-clash protection and
# control-flow protection where the compiler has them, and linked with a read-only relocation
# table bound at start-up; the debug info names the files relative to the source directory, so
# that two builds from two directories give the same bytes.
#
# Whatever the caller's flags (CMAKE_CXX_FLAGS and the build type's, the linker flags, as a
# distribution's build tools pass them) already say of a protection, on or off, is theirs: the
# flag is not given again. The sanitizer and fuzzing builds leave out the fortified calls, whose
# checking wrappers would hide the calls from the sanitizers' own, stricter checks.
#
# What the programs must then show is left in PTM_HARDENING_EXPECTED (relro, bind_now,
# stack_protector, fortify), for the test that reads them.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

string(TOUPPER "${CMAKE_BUILD_TYPE}" ptm_build_type)
set(ptm_caller_compile_flags " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${ptm_build_type}}")
set(ptm_caller_link_flags " ${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${ptm_build_type}}")
set(PTM_HARDENING_EXPECTED)

# Sets `out` to the last flag of `flags` that matches `pattern` (the one the compiler heeds), or
# to nothing when there is none.
function(ptm_last_flag flags pattern out)
  string(REGEX MATCHALL "${pattern}" found "${flags}")
  list(POP_BACK found last)
  set(${out} "${last}" PARENT_SCOPE)
endfunction()

# The stack protector: the caller's -fstack-protector* or -fno-stack-protector, else ours.
ptm_last_flag("${ptm_caller_compile_flags}" "-f(no-)?stack-protector[-a-z]*" caller)
if(caller MATCHES "^-fstack-protector")
  list(APPEND PTM_HARDENING_EXPECTED stack_protector)
elseif(NOT caller)
  check_cxx_compiler_flag(-fstack-protector-strong PTM_HAS_STACK_PROTECTOR_STRONG)
  if(PTM_HAS_STACK_PROTECTOR_STRONG)
    add_compile_options(-fstack-protector-strong)
    list(APPEND PTM_HARDENING_EXPECTED stack_protector)
  endif()
endif()

# Stack-clash and control-flow protection, where the compiler has them for this target.
foreach(protection IN ITEMS stack-clash-protection cf-protection)
  if(NOT ptm_caller_compile_flags MATCHES "-f(no-)?${protection}")
    string(MAKE_C_IDENTIFIER "PTM_HAS_${protection}" has_flag)
    check_cxx_compiler_flag(-f${protection} ${has_flag})
    if(${has_flag})
      add_compile_options(-f${protection})
    endif()
  endif()
endforeach()

# The fortified calls need the optimiser (the C library warns and does nothing at -O0): they are
# given to the configurations that optimise, level 3 where the compiler can size objects at run
# time, else 2. A _FORTIFY_SOURCE of the caller's, or one the compiler defines by itself in an
# optimised build, stays, and is not defined again.
ptm_last_flag("${ptm_caller_compile_flags}" " -O[^ ]*" level)
if(CMAKE_CONFIGURATION_TYPES)
  set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
elseif(level AND NOT level STREQUAL " -O0")
  set(optimised 1)
else()
  set(optimised 0)
endif()
ptm_last_flag("${ptm_caller_compile_flags}" "-[DU] *_FORTIFY_SOURCE[^ ]*" caller)
set(CMAKE_REQUIRED_FLAGS -O2)
check_cxx_source_compiles("#ifdef _FORTIFY_SOURCE
#error defined by the compiler
#endif
int main() { return 0; }" PTM_FORTIFY_UNDECIDED)
unset(CMAKE_REQUIRED_FLAGS)
if(PTM_SANITIZE OR PTM_FUZZ)
  # Left to the caller, and not asked of the programs.
elseif(caller OR NOT PTM_FORTIFY_UNDECIDED)
  if(NOT caller MATCHES "^-U|=0$")
    list(APPEND PTM_HARDENING_EXPECTED $<${optimised}:fortify>)
  endif()
else()
  check_cxx_source_compiles("#if !defined(__has_builtin) || !__has_builtin(__builtin_dynamic_object_size)
#error no run-time object sizes
#endif
int main() { return 0; }" PTM_HAS_DYNAMIC_OBJECT_SIZE)
  if(PTM_HAS_DYNAMIC_OBJECT_SIZE)
    set(fortify_level 3)
  else()
    set(fortify_level 2)
  endif()
  add_compile_options($<${optimised}:-D_FORTIFY_SOURCE=${fortify_level}>)
  list(APPEND PTM_HARDENING_EXPECTED $<${optimised}:fortify>)
endif()

# Relocations read-only after start-up, every symbol bound at start-up (no lazy binding).
ptm_last_flag("${ptm_caller_link_flags}" "-z[ ,]*(no)?relro" caller)
if(caller MATCHES "-z[ ,]*relro")
  list(APPEND PTM_HARDENING_EXPECTED relro)
elseif(NOT caller)
  check_linker_flag(CXX "LINKER:-z,relro" PTM_HAS_RELRO)
  if(PTM_HAS_RELRO)
    add_link_options(LINKER:-z,relro)
    list(APPEND PTM_HARDENING_EXPECTED relro)
  endif()
endif()
ptm_last_flag("${ptm_caller_link_flags}" "-z[ ,]*(now|lazy)" caller)
if(caller MATCHES "now$")
  list(APPEND PTM_HARDENING_EXPECTED bind_now)
elseif(NOT caller)
  check_linker_flag(CXX "LINKER:-z,now" PTM_HAS_BIND_NOW)
  if(PTM_HAS_BIND_NOW)
    add_link_options(LINKER:-z,now)
    list(APPEND PTM_HARDENING_EXPECTED bind_now)
  endif()
endif()

# The debug info and __FILE__ name the sources relative to the source directory, and the files of
# a build directory outside it (the layers' include roots, the generated sources) relative to
# that, so that no build path is kept in the programs.
if(NOT ptm_caller_compile_flags MATCHES "-f(file|debug|macro)-prefix-map")
  check_cxx_compiler_flag(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. PTM_HAS_FILE_PREFIX_MAP)
  if(PTM_HAS_FILE_PREFIX_MAP)
    add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
    string(FIND "${CMAKE_BINARY_DIR}/" "${CMAKE_SOURCE_DIR}/" inside)
    if(NOT inside EQUAL 0)
      add_compile_options(-ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
    endif()
  endif()
endif()
