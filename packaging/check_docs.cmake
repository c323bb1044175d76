# Shared by the install and package checks: the install into a scratch
# prefix, and the documents an installed or unpacked tree holds besides the
# tool.
#   install_tree(<prefix> <expected files...>) with BUILD_DIR and CONFIG set
#   check_docs(<prefix>) with GZIP, MAN_PAGE, CHANGELOG and COPYRIGHT set

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

# Installs the build tree into `prefix` and fails unless it then holds
# exactly the files `ARGN` names (sorted, relative to the prefix).
function(install_tree prefix)
  set(config_args)
  if(CONFIG)
    set(config_args --config "${CONFIG}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" ${config_args}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("cmake --install failed: ${status}")
  endif()
  file(GLOB_RECURSE installed RELATIVE "${prefix}" LIST_DIRECTORIES false "${prefix}/*")
  list(SORT installed)
  if(NOT installed STREQUAL ARGN)
    fail("installed files: [${installed}], expected [${ARGN}]")
  endif()
  message(STATUS "Installed into ${prefix}: ${installed}")
endfunction()

# A gzip file as Debian wants it: no file name and no time stamp in its
# header (flags byte 3 without FNAME, bytes 4 to 7 zero), and `source` once
# decompressed.
function(check_gzip packaged source)
  file(READ "${packaged}" header LIMIT 8 HEX)
  if(NOT header MATCHES "^1f8b08")
    fail("${packaged}: not a gzip file")
  endif()
  string(SUBSTRING "${header}" 6 2 flags)
  string(SUBSTRING "${header}" 8 8 mtime)
  math(EXPR name_flag "0x${flags} & 8")
  if(NOT name_flag EQUAL 0 OR NOT mtime STREQUAL "00000000")
    fail("${packaged}: the gzip header holds a file name or a time stamp (gzip -n)")
  endif()
  get_filename_component(name "${packaged}" NAME)
  set(unpacked "${SCRATCH}/unpacked-${name}")
  execute_process(COMMAND "${GZIP}" -dc "${packaged}" OUTPUT_FILE "${unpacked}" RESULT_VARIABLE status)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${unpacked}" "${source}"
                  RESULT_VARIABLE same)
  if(NOT status EQUAL 0 OR NOT same EQUAL 0)
    fail("${packaged} does not decompress to ${source}")
  endif()
endfunction()

function(check_docs prefix)
  check_gzip("${prefix}/share/man/man1/tunerip.1.gz" "${MAN_PAGE}")
  check_gzip("${prefix}/share/doc/tunerip/changelog.gz" "${CHANGELOG}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${prefix}/share/doc/tunerip/copyright"
                          "${COPYRIGHT}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("${prefix}/share/doc/tunerip/copyright differs from ${COPYRIGHT}")
  endif()
  message(STATUS "${prefix}: man page, changelog and copyright file as built")
endfunction()
