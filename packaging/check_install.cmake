# Installs the build tree into a scratch prefix and checks what lands there:
# the tool in bin/, its gzipped man page in share/man/man1/, its copyright
# file and changelog in share/doc/tunerip/, nothing else; the page renders
# with man -l and lints clean with groff and/or mandoc.
#   cmake -DBUILD_DIR=... -DCONFIG=... -DSCRATCH=... -DMAN=... [-DGROFF=...] [-DMANDOC=...]
#         -DGZIP=... -DMAN_PAGE=... -DCHANGELOG=... -DCOPYRIGHT=... -P check_install.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/check_docs.cmake")

set(prefix "${SCRATCH}/prefix")
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
install_tree("${prefix}" bin/tunerip share/doc/tunerip/changelog.gz share/doc/tunerip/copyright
             share/man/man1/tunerip.1.gz)
check_docs("${prefix}")

# man reads the gzipped page; groff and mandoc lint the page it holds.
set(page "${prefix}/share/man/man1/tunerip.1.gz")

# The installed tool runs: with no argument it prints its usage line, what
# is wrong and where the help is.
execute_process(COMMAND "${prefix}/bin/tunerip" RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
set(usage "Usage: tunerip [d88file]\ntunerip: no image given\n")
string(APPEND usage "Try 'tunerip --help' for more information.\n")
if(NOT status EQUAL 1 OR NOT out STREQUAL "" OR NOT err STREQUAL "${usage}")
  fail("installed tunerip without arguments: status ${status}, stdout '${out}', stderr '${err}'")
endif()

execute_process(COMMAND "${prefix}/bin/tunerip" --version RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "tunerip ${VERSION}\n" OR NOT err STREQUAL "")
  fail("installed tunerip --version: status ${status}, stdout '${out}', stderr '${err}'")
endif()

# man -l renders the page (with --warnings, so groff's warnings show on
# standard error); both the Japanese and the romanised form of the messages.
foreach(locale C.UTF-8 C)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=${locale} MANWIDTH=80 MANPAGER=cat PAGER=cat
                          "${MAN}" --warnings -l "${page}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    fail("man -l ${page} (LC_ALL=${locale}): status ${status}\n${err}")
  endif()
  foreach(section NAME SYNOPSIS DESCRIPTION OPTIONS DISKS "EXIT STATUS" DIAGNOSTICS FILES EXAMPLES)
    string(FIND "${out}" "\n${section}\n" at)
    if(at LESS 0)
      fail("man -l ${page} (LC_ALL=${locale}): no ${section} section in\n${out}")
    endif()
  endforeach()
endforeach()
string(LENGTH "${out}" length)
message(STATUS "man -l ${page}: ${length} characters, no warnings")

# groff in both output paths the page has: a device with Japanese glyphs and
# one without (which gets the romanised messages).
if(GROFF)
  foreach(device utf8 ascii)
    execute_process(COMMAND "${GROFF}" -man -ww -z -T${device} "${MAN_PAGE}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT err STREQUAL "")
      fail("groff -man -ww -z -T${device}: status ${status}\n${err}")
    endif()
    message(STATUS "groff -man -ww -z -T${device}: no warnings")
  endforeach()
endif()
if(MANDOC)
  execute_process(COMMAND "${MANDOC}" -T lint "${MAN_PAGE}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
    fail("mandoc -T lint: status ${status}\n${out}${err}")
  endif()
  message(STATUS "mandoc -T lint: no warnings")
endif()
