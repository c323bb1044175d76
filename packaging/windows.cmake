# The package for Windows: a ZIP holding tunerip.exe, a README written for
# Windows users, the licence, the notices of what the program links in and,
# in docs\, the description of --json's lines and their schema (which
# --help names as docs/json.md), all as CRLF text, in one folder,
# tunerip-<version>-windows-x86_64, and a .sha256 file beside it.
#   cmake --build <dir> && cpack --config <dir>/CPackConfig.cmake

# The notices: the linker's map names every library the program takes in
# (the C and C++ runtimes, winpthreads, and libarchive and liblzma, built
# here from Debian's source packages), and notices.cmake writes the
# copyright file of each Debian package that owns one, and of each source
# package.
set(link_map "${PROJECT_BINARY_DIR}/tunerip.map")
target_link_options(tunerip PRIVATE "LINKER:-Map=${link_map}")
set(notices "${CMAKE_CURRENT_BINARY_DIR}/third-party-notices")
add_custom_command(OUTPUT "${notices}"
                   COMMAND ${CMAKE_COMMAND} -DOUT=${notices} -DMAPS=${link_map}
                           -DBUILT=${TUNERIP_BUILT_PACKAGES} -DPROGRAM=tunerip.exe
                           -P ${CMAKE_CURRENT_SOURCE_DIR}/notices.cmake
                   DEPENDS tunerip ${CMAKE_CURRENT_SOURCE_DIR}/notices.cmake VERBATIM)

# The texts, made at build time as Windows programs read them (source, path
# in the ZIP, whether a UTF-8 byte order mark goes first): README.txt and
# json.md hold Japanese, the notices the names of their authors; LICENSE.txt
# is ASCII, and the schema is JSON, which takes no byte order mark.
set(windows_texts "${CMAKE_CURRENT_SOURCE_DIR}/windows/README.txt\;README.txt\;ON"
                  "${PROJECT_SOURCE_DIR}/LICENSE\;LICENSE.txt\;OFF"
                  "${notices}\;THIRD-PARTY-NOTICES.txt\;ON"
                  "${PROJECT_SOURCE_DIR}/docs/json.md\;docs/json.md\;ON"
                  "${PROJECT_SOURCE_DIR}/docs/tunerip-json.schema.json\;docs/tunerip-json.schema.json\;OFF")
set(windows_text_files)
foreach(entry IN LISTS windows_texts)
  list(GET entry 0 from)
  list(GET entry 1 name)
  list(GET entry 2 bom)
  set(to "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  add_custom_command(OUTPUT "${to}"
                     COMMAND ${CMAKE_COMMAND} -DIN=${from} -DOUT=${to} -DBOM=${bom}
                             -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/text_file.cmake
                     DEPENDS "${from}" ${CMAKE_CURRENT_SOURCE_DIR}/windows/text_file.cmake VERBATIM)
  list(APPEND windows_text_files "${to}")
  get_filename_component(folder "${name}" DIRECTORY)
  if(NOT folder)
    set(folder .)
  endif()
  install(FILES "${to}" DESTINATION "${folder}")
endforeach()
add_custom_target(tunerip_windows_texts ALL DEPENDS ${windows_text_files})

set(CPACK_PACKAGE_NAME tunerip)
set(CPACK_PACKAGE_VENDOR "tunerip")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(TUNERIP_ZIP_NAME "tunerip-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_PACKAGE_FILE_NAME "${TUNERIP_ZIP_NAME}")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
# <zip>.sha256 beside the ZIP, as sha256sum writes it.
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_SOURCE_GENERATOR ZIP)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "^${PROJECT_SOURCE_DIR}/build")
include(CPack)

if(NOT TUNERIP_BUILD_TESTS)
  return()
endif()
# What the checks compare the program's resources with; wrestool and
# icotool (icoutils) read the icon back out.
get_property(icon GLOBAL PROPERTY TUNERIP_ICON)
find_program(TUNERIP_WRESTOOL wrestool REQUIRED)
set(resource_args -DWINDRES=${CMAKE_RC_COMPILER} -DVERSION=${PROJECT_VERSION}
                  "-DDESCRIPTION=${PROJECT_DESCRIPTION}" -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
                  -DMANIFEST=${CMAKE_CURRENT_SOURCE_DIR}/windows/tunerip.exe.manifest
                  -DICON=${icon} -DWRESTOOL=${TUNERIP_WRESTOOL} -DICOTOOL=${TUNERIP_ICOTOOL})
# The version resource and the manifest, read back out of the built program.
add_test(NAME windows_resources
         COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:tunerip> ${resource_args}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/check_windows_resources.cmake)
set_tests_properties(windows_resources PROPERTIES LABELS packaging)
# Every library of the map has its notice.
add_test(NAME windows_notices
         COMMAND ${CMAKE_COMMAND} -DNOTICES=${notices} -DMAPS=${link_map}
                 -DBUILT=${TUNERIP_BUILT_PACKAGES} -P ${CMAKE_CURRENT_SOURCE_DIR}/check_notices.cmake)
set_tests_properties(windows_notices PROPERTIES LABELS packaging)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()
# The install tree and the ZIP hold exactly the six files, the texts are
# CRLF and the README names every option of --help, the checksum file is
# right, and the packaged tool (under the emulator) keeps its resources and
# runs on the sample image.
find_program(TUNERIP_SHA256SUM sha256sum)
add_test(NAME package_zip
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DCONFIG=$<CONFIG>
                 -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/package_zip
                 "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DIMAGE=${TUNERIP_SAMPLE_IMAGE}
                 -DPACKAGE_NAME=${TUNERIP_ZIP_NAME} -DREADME=${CMAKE_CURRENT_SOURCE_DIR}/windows/README.txt
                 -DNOTICES=${notices} -DJSON_DOC=${PROJECT_SOURCE_DIR}/docs/json.md
                 -DJSON_SCHEMA=${PROJECT_SOURCE_DIR}/docs/tunerip-json.schema.json
                 -DSHA256SUM=${TUNERIP_SHA256SUM} ${resource_args}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/check_windows_package.cmake)
set_tests_properties(package_zip PROPERTIES LABELS packaging RESOURCE_LOCK tunerip_install
                                            FIXTURES_REQUIRED wine)
