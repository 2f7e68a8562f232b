# Run by cpack before it installs the build tree into its staging directory: builds the targets
# the package holds, and only those (not the tests), saying so. The build directory and the
# targets come from CPackConfig.cmake (CPACK_PTM_BUILD_DIR, CPACK_PTM_TARGETS); the jobs are
# CMAKE_BUILD_PARALLEL_LEVEL's when it is set, else one a core.
if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL} AND NOT "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" STREQUAL "")
  set(jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
else()
  cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()
set(config)
if(CPACK_BUILD_CONFIG)
  set(config --config ${CPACK_BUILD_CONFIG})
endif()
list(JOIN CPACK_PTM_TARGETS " " names)
message(STATUS "Building what the package holds (${names}) in ${CPACK_PTM_BUILD_DIR}, ${jobs} jobs")
execute_process(COMMAND ${CMAKE_COMMAND} --build ${CPACK_PTM_BUILD_DIR} ${config} -j ${jobs}
                        --target ${CPACK_PTM_TARGETS}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building ${names} failed (${status})")
endif()
