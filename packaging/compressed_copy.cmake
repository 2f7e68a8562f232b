# Writes FILE as OUT, compressed with gzip -9n: no name or time stamp inside, so the bytes
# depend on FILE alone. With OS given, the file is a manual page and its .Os line is made to
# read ".Os ${OS}" first, so the installed pages name the release being built.
#   cmake -D FILE=man/ptmcfg.1 -D OUT=.../ptmcfg.1.gz -D GZIP=/usr/bin/gzip
#         [-D "OS=ptminstl 1.1.0"] -P compressed_copy.cmake
cmake_policy(VERSION 3.25)
if(NOT FILE OR NOT OUT OR NOT GZIP)
  message(FATAL_ERROR "usage: cmake -D FILE=... -D OUT=... -D GZIP=... [-D OS=...] -P compressed_copy.cmake")
endif()
set(source ${FILE})
if(DEFINED OS)
  file(READ ${FILE} text)
  string(REGEX REPLACE "(^|\n)\\.Os[^\n]*" "\\1.Os ${OS}" text "${text}")
  set(source ${OUT}.page)
  file(WRITE ${source} "${text}")
endif()
execute_process(COMMAND ${GZIP} -9n -c ${source} OUTPUT_FILE ${OUT}.part RESULT_VARIABLE status)
if(DEFINED OS)
  file(REMOVE ${source})
endif()
if(NOT status EQUAL 0)
  file(REMOVE ${OUT}.part)
  message(FATAL_ERROR "gzip ${FILE} failed (${status})")
endif()
file(RENAME ${OUT}.part ${OUT})
