# Runs the tool on the sample image in a fresh folder. Its messages are
# Shift_JIS; where iconv is at hand they are shown decoded.
#   cmake -DTUNERIP=... [-DLAUNCHER=...] -DIMAGE=... -DOUT=... -P run_demo.cmake
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
find_program(ICONV iconv)
message(STATUS "Running: cd ${OUT} && tunerip ${IMAGE}")
if(ICONV)
  execute_process(COMMAND ${LAUNCHER} "${TUNERIP}" "${IMAGE}"
                  COMMAND "${ICONV}" -f SHIFT_JIS -t UTF-8
                  WORKING_DIRECTORY "${OUT}" RESULTS_VARIABLE status)
  list(GET status 0 status)
else()
  execute_process(COMMAND ${LAUNCHER} "${TUNERIP}" "${IMAGE}" WORKING_DIRECTORY "${OUT}" RESULT_VARIABLE status)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tunerip exited with status ${status}")
endif()
file(GLOB written RELATIVE "${OUT}" "${OUT}/*")
list(LENGTH written count)
message(STATUS "tunerip exited with status 0 and wrote ${count} files into ${OUT}:")
foreach(name IN LISTS written)
  file(SIZE "${OUT}/${name}" size)
  message(STATUS "  ${name} (${size} bytes)")
endforeach()
