# Shared by check_install.cmake and check_package.cmake: the documents an
# installed or unpacked tree holds besides the tool.
#   check_docs(<prefix>) with GZIP, MAN_PAGE, CHANGELOG and COPYRIGHT set

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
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
