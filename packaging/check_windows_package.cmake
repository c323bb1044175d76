# Checks the Windows install tree and ZIP: each holds tunerip.exe, README.md
# and LICENSE and nothing else, and the tool from the ZIP, run through the
# emulator on the sample image, writes its 19 files and exits with 0.
#   cmake -DBUILD_DIR=... -DCONFIG=... -DSCRATCH=... -DEMULATOR=... -DIMAGE=...
#         -DPACKAGE_NAME=... -P check_windows_package.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/check_docs.cmake")

set(expected LICENSE README.md tunerip.exe)
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")

# The install tree.
install_tree("${SCRATCH}/prefix" ${expected})

# The ZIP, made here so that the test needs no earlier cpack run.
set(cpack_config_args)
if(CONFIG)
  set(cpack_config_args -C "${CONFIG}")
endif()
execute_process(COMMAND cpack --config "${BUILD_DIR}/CPackConfig.cmake" -B "${SCRATCH}" ${cpack_config_args}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(zip "${SCRATCH}/${PACKAGE_NAME}.zip")
if(NOT status EQUAL 0 OR NOT EXISTS "${zip}")
  fail("cpack failed: ${status}\n${out}${err}")
endif()
file(ARCHIVE_EXTRACT INPUT "${zip}" DESTINATION "${SCRATCH}/unpacked")
file(GLOB_RECURSE packed RELATIVE "${SCRATCH}/unpacked/${PACKAGE_NAME}" LIST_DIRECTORIES false
     "${SCRATCH}/unpacked/*")
list(SORT packed)
if(NOT packed STREQUAL expected)
  fail("${zip} holds [${packed}], expected [${PACKAGE_NAME}/ with ${expected}]")
endif()
message(STATUS "${zip}: ${packed}")

# The packaged tool on the sample image.
set(run "${SCRATCH}/run")
file(MAKE_DIRECTORY "${run}")
execute_process(COMMAND ${EMULATOR} "${SCRATCH}/unpacked/${PACKAGE_NAME}/tunerip.exe" "${IMAGE}"
                WORKING_DIRECTORY "${run}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB written RELATIVE "${run}" "${run}/*")
list(LENGTH written count)
if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT count EQUAL 19)
  fail("packaged tunerip.exe: status ${status}, ${count} files, stderr '${err}'")
endif()
