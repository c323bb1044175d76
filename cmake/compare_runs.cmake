# Runs two builds of the tool on one image, each in a fresh folder, and
# fails unless standard output, standard error, exit status and every file
# written are the same, byte for byte.
#   cmake -DFIRST=... -DSECOND=... [-DSECOND_LAUNCHER=...] -DIMAGE=... -DSCRATCH=... -P compare_runs.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${SCRATCH}")
foreach(which first second)
  file(MAKE_DIRECTORY "${SCRATCH}/${which}")
endforeach()
execute_process(COMMAND "${FIRST}" "${IMAGE}" WORKING_DIRECTORY "${SCRATCH}/first"
                RESULT_VARIABLE first_status OUTPUT_VARIABLE first_out ERROR_VARIABLE first_err)
execute_process(COMMAND ${SECOND_LAUNCHER} "${SECOND}" "${IMAGE}" WORKING_DIRECTORY "${SCRATCH}/second"
                RESULT_VARIABLE second_status OUTPUT_VARIABLE second_out ERROR_VARIABLE second_err)
foreach(part status out err)
  if(NOT "${first_${part}}" STREQUAL "${second_${part}}")
    message(FATAL_ERROR "${part} differs:\n${FIRST}: '${first_${part}}'\n${SECOND}: '${second_${part}}'")
  endif()
endforeach()
file(GLOB first_files RELATIVE "${SCRATCH}/first" "${SCRATCH}/first/*")
file(GLOB second_files RELATIVE "${SCRATCH}/second" "${SCRATCH}/second/*")
if(NOT first_files STREQUAL second_files)
  message(FATAL_ERROR "files differ: [${first_files}] and [${second_files}]")
endif()
foreach(name IN LISTS first_files)
  file(SHA256 "${SCRATCH}/first/${name}" first_hash)
  file(SHA256 "${SCRATCH}/second/${name}" second_hash)
  if(NOT first_hash STREQUAL second_hash)
    message(FATAL_ERROR "${name} differs")
  endif()
endforeach()
list(LENGTH first_files count)
message(STATUS "Both runs: status ${first_status}, the same output and the same ${count} files")
