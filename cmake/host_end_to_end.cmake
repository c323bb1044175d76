# The end-to-end tests of a cross build: the test runner is POSIX code, so
# it is built for the host in a build of its own (host/) and runs the cross-
# built tool through CMAKE_CROSSCOMPILING_EMULATOR. Its tests run with this
# build's: `ctest` here runs both. It builds the one target that depends on
# every end-to-end test (tests/CMakeLists.txt), so that a test added later
# is built after the host tree reconfigures itself, with no list to keep here.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(STATUS "No CMAKE_CROSSCOMPILING_EMULATOR: the end-to-end tests are not run")
  return()
endif()
include(ExternalProject)
include(ProcessorCount)
ProcessorCount(jobs)
set(host_dir ${PROJECT_BINARY_DIR}/host)
set(host_args -DCMAKE_BUILD_TYPE:STRING=Release -DTUNERIP_TOOL_SYSTEM:STRING=${CMAKE_SYSTEM_NAME}
              -DTUNERIP_TOOL_BINARY:FILEPATH=$<TARGET_FILE:tunerip>
              -DTUNERIP_TOOL_LAUNCHER:STRING=${CMAKE_CROSSCOMPILING_EMULATOR}
              -DTUNERIP_WERROR:BOOL=${TUNERIP_WERROR})
if(TUNERIP_WINE_PREFIX)
  list(APPEND host_args -DTUNERIP_WINE_PREFIX:PATH=${TUNERIP_WINE_PREFIX} -DTUNERIP_WINE_FIXTURE:BOOL=OFF)
endif()
ExternalProject_Add(host_end_to_end
                    SOURCE_DIR ${PROJECT_SOURCE_DIR}
                    BINARY_DIR ${host_dir}
                    CMAKE_CACHE_ARGS ${host_args}
                    BUILD_COMMAND ${CMAKE_COMMAND} --build ${host_dir} --target tunerip end_to_end_tests --parallel ${jobs}
                    INSTALL_COMMAND ""
                    BUILD_ALWAYS ON
                    DEPENDS tunerip)
# The host build's tests, read by ctest after this folder's.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/host_tests.cmake
     "if(EXISTS \"${host_dir}/CTestTestfile.cmake\")\n  subdirs(\"${host_dir}\")\nendif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/host_tests.cmake)

# The sample run: the Windows tool under the emulator does what the host's
# own build of it does, to the byte.
add_test(NAME sample_run_matches_host
         COMMAND ${CMAKE_COMMAND} -DFIRST=${host_dir}/tool/tunerip -DSECOND=$<TARGET_FILE:tunerip>
                 "-DSECOND_LAUNCHER=${CMAKE_CROSSCOMPILING_EMULATOR}" -DIMAGE=${TUNERIP_SAMPLE_IMAGE}
                 -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/sample_run
                 -P ${CMAKE_CURRENT_LIST_DIR}/compare_runs.cmake)
set_tests_properties(sample_run_matches_host PROPERTIES ${TUNERIP_TEST_PROPERTIES})
