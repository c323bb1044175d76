# Checks the Windows install tree and ZIP: each holds tunerip.exe,
# README.txt, LICENSE.txt, THIRD-PARTY-NOTICES.txt, docs/json.md and
# docs/tunerip-json.schema.json and nothing else; the texts are CRLF
# throughout and say what their sources say (README.txt, the notices and
# json.md after a UTF-8 byte order mark); README.txt names every option the
# packaged tool's --help lists; the .sha256 file beside the ZIP is
# sha256sum's line for it; the packaged tool keeps its version resource and
# manifest and, run through the emulator on the sample image, writes its 19
# files and exits with 0.
#   cmake -DBUILD_DIR=... -DCONFIG=... -DSCRATCH=... -DEMULATOR=... -DIMAGE=... -DPACKAGE_NAME=...
#         -DREADME=... -DLICENSE=... -DNOTICES=... -DJSON_DOC=... -DJSON_SCHEMA=... [-DSHA256SUM=...]
#         -DWINDRES=... -DVERSION=... -DDESCRIPTION=... -DMANIFEST=... -P check_windows_package.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/check_docs.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/check_windows_resources.cmake")

# A text of the package: every line ends in CRLF, no CR stands alone, and
# with the line ends as LF (and without the byte order mark `bom` expects
# first) it is `source` to the byte. The bytes are compared as hex, one
# "xx " per byte (file(READ) as text would drop the CRs).
function(read_bytes file out)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

function(check_windows_text packaged source bom)
  read_bytes("${packaged}" bytes)
  if(bom AND NOT bytes MATCHES "^ef bb bf ")
    fail("${packaged}: no UTF-8 byte order mark at its start")
  elseif(NOT bom AND bytes MATCHES "^ef bb bf ")
    fail("${packaged}: a byte order mark at its start")
  endif()
  string(REPLACE "0d 0a " "" bare "${bytes}")
  if(bare MATCHES "(^| )0[ad] " OR NOT bytes MATCHES "0d 0a $")
    fail("${packaged}: a line end other than CRLF, or no line end at the end")
  endif()
  string(REPLACE "0d 0a " "0a " bytes "${bytes}")
  string(REGEX REPLACE "^ef bb bf " "" bytes "${bytes}")
  read_bytes("${source}" expected)
  string(REPLACE "0d 0a " "0a " expected "${expected}")
  if(NOT bytes STREQUAL expected)
    fail("${packaged}: with LF line ends, not the text of ${source}")
  endif()
endfunction()

set(expected LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt docs/json.md docs/tunerip-json.schema.json tunerip.exe)
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")

# The install tree.
install_tree("${SCRATCH}/prefix" ${expected})

# The ZIP and its checksum file, made here so that the test needs no earlier
# cpack run.
set(cpack_config_args)
if(CONFIG)
  set(cpack_config_args -C "${CONFIG}")
endif()
execute_process(COMMAND "${CMAKE_CPACK_COMMAND}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${SCRATCH}"
                        ${cpack_config_args}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(zip "${SCRATCH}/${PACKAGE_NAME}.zip")
if(NOT status EQUAL 0 OR NOT EXISTS "${zip}")
  fail("cpack failed: ${status}\n${out}${err}")
endif()
file(READ "${zip}.sha256" line)
file(SHA256 "${zip}" hash)
if(NOT line STREQUAL "${hash}  ${PACKAGE_NAME}.zip\n")
  fail("${zip}.sha256 holds '${line}', expected '${hash}  ${PACKAGE_NAME}.zip'")
endif()
if(SHA256SUM)
  execute_process(COMMAND "${SHA256SUM}" --check --strict "${PACKAGE_NAME}.zip.sha256"
                  WORKING_DIRECTORY "${SCRATCH}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    fail("sha256sum --check ${zip}.sha256: status ${status}\n${out}${err}")
  endif()
endif()

file(ARCHIVE_EXTRACT INPUT "${zip}" DESTINATION "${SCRATCH}/unpacked")
set(unpacked "${SCRATCH}/unpacked/${PACKAGE_NAME}")
file(GLOB_RECURSE packed RELATIVE "${unpacked}" LIST_DIRECTORIES false "${SCRATCH}/unpacked/*")
list(SORT packed)
if(NOT packed STREQUAL expected)
  fail("${zip} holds [${packed}], expected [${PACKAGE_NAME}/ with ${expected}]")
endif()
message(STATUS "${zip}: ${packed}, checksum ${hash}")

foreach(prefix "${SCRATCH}/prefix" "${unpacked}")
  check_windows_text("${prefix}/README.txt" "${README}" ON)
  check_windows_text("${prefix}/LICENSE.txt" "${LICENSE}" OFF)
  check_windows_text("${prefix}/THIRD-PARTY-NOTICES.txt" "${NOTICES}" ON)
  check_windows_text("${prefix}/docs/json.md" "${JSON_DOC}" ON)
  check_windows_text("${prefix}/docs/tunerip-json.schema.json" "${JSON_SCHEMA}" OFF)
endforeach()

# Every option --help lists, short and long, is named in README.txt. An
# option line starts with a dash after two spaces, or after six where a long
# option has no short one ("      --json"), in the column the short options
# take; its options are the comma-separated items before the first two
# spaces, each up to its argument (" DIR" or "=DIR"). A description's line
# starts further in, even where its first word is an option.
set(exe "${unpacked}/tunerip.exe")
execute_process(COMMAND ${EMULATOR} "${exe}" --help RESULT_VARIABLE status OUTPUT_VARIABLE help
                ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  fail("packaged tunerip.exe --help: status ${status}, stderr '${err}'")
endif()
string(REPLACE ";" "," help "${help}")
string(REGEX MATCHALL "\n  (    )?-[^\n]*" option_lines "\n${help}")
set(options)
foreach(option_line IN LISTS option_lines)
  string(REGEX MATCH "^\n +[^ ]+( [^ ]+)*" column "${option_line}")
  string(REGEX REPLACE "^\n +" "" column "${column}")
  string(REPLACE ", " ";" items "${column}")
  foreach(item IN LISTS items)
    string(REGEX REPLACE "[ =].*" "" item "${item}")
    list(APPEND options "${item}")
  endforeach()
endforeach()
if(NOT "--help" IN_LIST options OR NOT "-h" IN_LIST options OR NOT "--json" IN_LIST options)
  fail("no -h, --help or --json among the options [${options}] of\n${help}")
endif()
file(READ "${unpacked}/README.txt" readme)
set(missing)
foreach(option IN LISTS options)
  if(NOT readme MATCHES "(^|[^A-Za-z0-9-])${option}([^A-Za-z0-9-]|$)")
    list(APPEND missing "${option}")
  endif()
endforeach()
if(missing)
  fail("README.txt does not name the options [${missing}] that --help lists")
endif()
message(STATUS "README.txt names every option of --help: ${options}")

check_windows_resources("${exe}")

# The packaged tool on the sample image.
set(run "${SCRATCH}/run")
file(MAKE_DIRECTORY "${run}")
execute_process(COMMAND ${EMULATOR} "${exe}" "${IMAGE}"
                WORKING_DIRECTORY "${run}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB written RELATIVE "${run}" "${run}/*")
list(LENGTH written count)
if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT count EQUAL 19)
  fail("packaged tunerip.exe: status ${status}, ${count} files, stderr '${err}'")
endif()
message(STATUS "packaged tunerip.exe on ${IMAGE}: status 0, 19 files")
