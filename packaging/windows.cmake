# The package for Windows: a ZIP holding tunerip.exe, the README and the
# licence in one folder, tunerip-<version>-windows-x86_64.
#   cmake --build <dir> && cpack --config <dir>/CPackConfig.cmake
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_PACKAGE_NAME tunerip)
set(CPACK_PACKAGE_VENDOR "tunerip")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(TUNERIP_ZIP_NAME "tunerip-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_PACKAGE_FILE_NAME "${TUNERIP_ZIP_NAME}")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_SOURCE_GENERATOR ZIP)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "^${PROJECT_SOURCE_DIR}/build")
include(CPack)

if(NOT TUNERIP_BUILD_TESTS OR NOT CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()
# The install tree and the ZIP hold exactly the three files, and the
# packaged tool runs (under the emulator) on the sample image.
add_test(NAME package_zip
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DCONFIG=$<CONFIG>
                 -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/package_zip
                 "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DIMAGE=${TUNERIP_SAMPLE_IMAGE}
                 -DPACKAGE_NAME=${TUNERIP_ZIP_NAME}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/check_windows_package.cmake)
set_tests_properties(package_zip PROPERTIES LABELS packaging RESOURCE_LOCK tunerip_install
                                            FIXTURES_REQUIRED wine)
