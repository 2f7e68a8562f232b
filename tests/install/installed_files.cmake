# The names of the files the install and the package hold, from the list the tests keep: a
# manual page is listed by its name in man/ and installed gzipped.
cmake_policy(VERSION 3.25)

# Sets `result` to the files of `listed` as installed, sorted; `mandir` is where the pages go.
function(installed_names listed mandir result)
  set(names "")
  foreach(file IN LISTS listed)
    if(file MATCHES "^${mandir}/man[1-9]/")
      string(APPEND file ".gz")
    endif()
    list(APPEND names ${file})
  endforeach()
  list(SORT names)
  set(${result} ${names} PARENT_SCOPE)
endfunction()
