# Builds one package with CPack, checks that it holds exactly the tool, its
# gzipped man page, its copyright file and its changelog, unpacks it into a
# scratch root and runs the unpacked tool on the sample image in a fresh
# folder. Its exit status, console output and all 19 files must match those
# of the tool in the build tree. With LINTIAN, the .deb must pass lintian
# without an error or a warning.
#   cmake -DBUILD_DIR=... -DCONFIG=... -DGENERATOR=DEB|TGZ -DSCRATCH=... -DTUNERIP=...
#         -DIMAGE=... -DVERSION=... -DGZIP=... -DMAN_PAGE=... -DCHANGELOG=... -DCOPYRIGHT=...
#         [-DDPKG=...] [-DLINTIAN=...] [-DFILE=...] -P check_package.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/check_docs.cmake")

# Runs a tool in a fresh folder on the sample image; sets <prefix>_status,
# <prefix>_out, <prefix>_err and <prefix>_files (sorted names) in the caller.
function(run_tool prefix tool dir)
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  execute_process(COMMAND "${tool}" "${IMAGE}" WORKING_DIRECTORY "${dir}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(GLOB files RELATIVE "${dir}" "${dir}/*")
  list(SORT files)
  set(${prefix}_status "${status}" PARENT_SCOPE)
  set(${prefix}_out "${out}" PARENT_SCOPE)
  set(${prefix}_err "${err}" PARENT_SCOPE)
  set(${prefix}_files "${files}" PARENT_SCOPE)
endfunction()

set(expected_file_count 19)
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
set(config_args)
if(CONFIG)
  set(config_args -C "${CONFIG}")
endif()
execute_process(COMMAND "${CMAKE_CPACK_COMMAND}" -G ${GENERATOR} --config "${BUILD_DIR}/CPackConfig.cmake"
                        -B "${SCRATCH}/packages" ${config_args}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  fail("cpack -G ${GENERATOR} failed: ${status}\n${out}${err}")
endif()

set(root "${SCRATCH}/root")
file(MAKE_DIRECTORY "${root}")
if(GENERATOR STREQUAL "DEB")
  file(GLOB package "${SCRATCH}/packages/tunerip_${VERSION}_*.deb")
  if(NOT package)
    fail("no .deb in ${SCRATCH}/packages")
  endif()
  execute_process(COMMAND "${DPKG}" -c "${package}" RESULT_VARIABLE status OUTPUT_VARIABLE listing)
  if(NOT status EQUAL 0)
    fail("dpkg -c ${package} failed")
  endif()
  message(STATUS "dpkg -c ${package}:\n${listing}")
  # The path is the last field of each line; directories end in a slash.
  string(REGEX MATCHALL "[^ \n]+\n" paths "${listing}")
  set(contents)
  foreach(path IN LISTS paths)
    string(STRIP "${path}" path)
    if(NOT path MATCHES "/$")
      list(APPEND contents "${path}")
    endif()
  endforeach()
  list(SORT contents)
  set(expected ./usr/bin/tunerip ./usr/share/doc/tunerip/changelog.gz
               ./usr/share/doc/tunerip/copyright ./usr/share/man/man1/tunerip.1.gz)

  execute_process(COMMAND "${DPKG}" -f "${package}" RESULT_VARIABLE status OUTPUT_VARIABLE fields)
  message(STATUS "dpkg -f ${package}:\n${fields}")
  foreach(field "Package: tunerip" "Version: ${VERSION}" "Section: utils" "Priority: optional"
                "Maintainer: [^\n]+<[^\n]+@[^\n]+>" "Architecture: [a-z0-9]+"
                "Description: cut data files out of D88 floppy-disk images\n [^\n]")
    if(NOT fields MATCHES "(^|\n)${field}")
      fail("${package}: no control field matching '${field}'")
    endif()
  endforeach()
  if(fields MATCHES "\n ;")
    fail("${package}: a list separator in the description")
  endif()

  # Every directory 0755 and every file 0644 but the tool, 0755, all root's.
  string(REGEX MATCHALL "[^\n]+\n" lines "${listing}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x) root/root "
       OR (line MATCHES "^-rwx" AND NOT line MATCHES "/usr/bin/tunerip\n"))
      fail("${package}: wrong mode or owner: ${line}")
    endif()
  endforeach()

  if(LINTIAN)
    execute_process(COMMAND "${LINTIAN}" --fail-on error,warning --display-info "${package}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    message(STATUS "lintian ${package}: status ${status}\n${out}")
    if(NOT status EQUAL 0)
      fail("lintian ${package}: status ${status}\n${out}${err}")
    endif()
  endif()

  execute_process(COMMAND "${DPKG}" -x "${package}" "${root}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("dpkg -x ${package} failed")
  endif()
  set(installed_prefix "${root}/usr")
else()
  file(GLOB package "${SCRATCH}/packages/tunerip-${VERSION}-*.tar.gz")
  if(NOT package)
    fail("no .tar.gz in ${SCRATCH}/packages")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${package}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE listing)
  message(STATUS "tar tf ${package}:\n${listing}")
  string(REPLACE "\n" ";" paths "${listing}")
  set(contents)
  foreach(path IN LISTS paths)
    if(path AND NOT path MATCHES "/$")
      list(APPEND contents "${path}")
    endif()
  endforeach()
  list(SORT contents)
  get_filename_component(top "${package}" NAME)
  string(REGEX REPLACE "\\.tar\\.gz$" "" top "${top}")
  set(expected ${top}/bin/tunerip ${top}/share/doc/tunerip/changelog.gz
               ${top}/share/doc/tunerip/copyright ${top}/share/man/man1/tunerip.1.gz)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${package}" WORKING_DIRECTORY "${root}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("tar xf ${package} failed")
  endif()
  set(installed_prefix "${root}/${top}")
endif()
if(NOT contents STREQUAL expected)
  fail("${package} holds [${contents}], expected [${expected}]")
endif()

check_docs("${installed_prefix}")
if(FILE)
  execute_process(COMMAND "${FILE}" -b "${installed_prefix}/bin/tunerip" OUTPUT_VARIABLE kind)
  message(STATUS "packaged tunerip: ${kind}")
endif()

run_tool(packaged "${installed_prefix}/bin/tunerip" "${SCRATCH}/run-packaged")
run_tool(built "${TUNERIP}" "${SCRATCH}/run-built")
list(LENGTH packaged_files count)
if(NOT packaged_status EQUAL 0 OR NOT packaged_err STREQUAL "" OR NOT count EQUAL expected_file_count)
  fail("packaged tunerip on ${IMAGE}: status ${packaged_status}, ${count} files [${packaged_files}], "
       "stderr '${packaged_err}'")
endif()
if(NOT packaged_out STREQUAL built_out OR NOT packaged_files STREQUAL built_files
   OR NOT built_status EQUAL 0)
  fail("packaged and built tunerip differ on ${IMAGE}")
endif()
foreach(name IN LISTS packaged_files)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${SCRATCH}/run-packaged/${name}"
                          "${SCRATCH}/run-built/${name}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("${name} differs between the packaged and the built tunerip")
  endif()
endforeach()
message(STATUS "packaged tunerip on ${IMAGE}: status 0, ${count} files, same as the built tool")
