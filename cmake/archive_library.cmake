# libarchive, the one library the tool is built with, for reading images
# inside archives: the target tunerip::archive.
#
# Natively it is the system's (Debian's libarchive-dev). For Windows it is
# built here, with liblzma (7z), from Debian's own source packages, and
# linked statically with mingw-w64's zlib (libz-mingw-w64-dev), so that the
# exe still needs only the DLLs Windows has. The sources come through
# apt-get from the entries this machine's apt already uses, as deb-src
# entries of a private apt state in the build tree: no system setting is
# changed and no host is named here. apt checks what it fetches against the
# signed indexes, as it does for any package.
#
# The web build (emscripten) builds the same two and zlib too, from zlib's
# source package, all three compiled to WebAssembly.

option(TUNERIP_ARCHIVES "Read images inside archives (libarchive)" ON)
if(NOT TUNERIP_ARCHIVES)
  return()
endif()

if(NOT CMAKE_CROSSCOMPILING)
  find_package(LibArchive REQUIRED)
  add_library(tunerip::archive ALIAS LibArchive::LibArchive)
  return()
endif()

if(NOT WIN32 AND NOT EMSCRIPTEN)
  message(FATAL_ERROR "No libarchive for this cross build: configure with -DTUNERIP_ARCHIVES=OFF")
endif()

set(third_party ${CMAKE_BINARY_DIR}/third-party)
set(sources ${third_party}/sources)
set(prefix ${third_party}/prefix)

# The source packages, unpacked with Debian's patches applied.
set(packages libarchive xz-utils)
if(EMSCRIPTEN)
  list(APPEND packages zlib)
endif()
if(NOT EXISTS ${sources}/.unpacked)
  file(MAKE_DIRECTORY ${third_party}/apt/lists/partial ${third_party}/apt/cache/archives/partial
       ${third_party}/apt/sources.list.d ${sources})
  # Every deb entry of this machine, as a deb-src entry.
  file(GLOB entry_files /etc/apt/sources.list.d/*.sources)
  foreach(entry_file IN LISTS entry_files)
    file(READ ${entry_file} entries)
    string(REGEX REPLACE "(^|\n)Types:[ \t]*deb([ \t\n])" "\\1Types: deb-src\\2" entries "${entries}")
    get_filename_component(entry_name ${entry_file} NAME)
    file(WRITE ${third_party}/apt/sources.list.d/${entry_name} "${entries}")
  endforeach()
  if(EXISTS /etc/apt/sources.list)
    file(STRINGS /etc/apt/sources.list lines REGEX "^[ \t]*deb[ \t]")
    set(list "")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^([ \t]*)deb([ \t])" "\\1deb-src\\2" line "${line}")
      string(APPEND list "${line}\n")
    endforeach()
    file(WRITE ${third_party}/apt/sources.list.d/machine.list "${list}")
  endif()
  set(apt_options
      -o Dir::Etc::SourceList=/dev/null
      -o Dir::Etc::SourceParts=${third_party}/apt/sources.list.d
      -o Dir::State::Lists=${third_party}/apt/lists
      -o Dir::Cache=${third_party}/apt/cache
      -o Debug::NoLocking=1)
  execute_process(COMMAND apt-get ${apt_options} update
                  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE apt_errors)
  if(failed)
    message(FATAL_ERROR "apt-get update of the source entries failed:\n${apt_errors}")
  endif()
  execute_process(COMMAND apt-get ${apt_options} source ${packages}
                  WORKING_DIRECTORY ${sources}
                  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE apt_errors)
  if(failed)
    message(FATAL_ERROR "apt-get source ${packages} failed:\n${apt_errors}")
  endif()
  file(TOUCH ${sources}/.unpacked)
endif()
file(GLOB libarchive_source LIST_DIRECTORIES true ${sources}/libarchive-*)
file(GLOB xz_source LIST_DIRECTORIES true ${sources}/xz-utils-*)
list(FILTER libarchive_source EXCLUDE REGEX "\\.(dsc|xz|gz|bz2|asc)$")
list(FILTER xz_source EXCLUDE REGEX "\\.(dsc|xz|gz|bz2|asc)$")
file(GLOB zlib_source LIST_DIRECTORIES true ${sources}/zlib-*)
list(FILTER zlib_source EXCLUDE REGEX "\\.(dsc|xz|gz|bz2|asc)$")

# Each library is configured and built once per build tree, at configure
# time, so that the tool's own targets see a plain static library.
# The page carries the libraries in its download: there they are built for
# size.
set(library_flags "")
if(EMSCRIPTEN)
  set(library_flags "-DCMAKE_C_FLAGS_RELEASE=-Oz -DNDEBUG")
endif()
function(tunerip_build_library name source)
  set(build ${third_party}/build-${name})
  if(EXISTS ${build}/.built)
    return()
  endif()
  message(STATUS "Building ${name} from ${source}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${source} -B ${build} -G "${CMAKE_GENERATOR}"
            -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_INSTALL_PREFIX=${prefix} -DBUILD_SHARED_LIBS=OFF ${library_flags} ${ARGN}
    RESULT_VARIABLE failed OUTPUT_FILE ${third_party}/${name}-configure.log
    ERROR_FILE ${third_party}/${name}-configure.log)
  if(failed)
    message(FATAL_ERROR "configuring ${name} failed: see ${third_party}/${name}-configure.log")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target ${TUNERIP_LIBRARY_TARGET} -j 4
                  RESULT_VARIABLE failed OUTPUT_FILE ${third_party}/${name}-build.log
                  ERROR_FILE ${third_party}/${name}-build.log)
  if(failed)
    message(FATAL_ERROR "building ${name} failed: see ${third_party}/${name}-build.log")
  endif()
  file(TOUCH ${build}/.built)
endfunction()

set(TUNERIP_LIBRARY_TARGET liblzma)
set(lzma_options "")
if(EMSCRIPTEN)
  # Its byte-order test looks for a marker in an object file, which
  # WebAssembly's are not; WebAssembly is little-endian.
  set(lzma_options -DCMAKE_C_BYTE_ORDER=LITTLE_ENDIAN)
endif()
tunerip_build_library(liblzma ${xz_source} ${lzma_options})
set(lzma_include ${xz_source}/src/liblzma/api)
set(lzma_library ${third_party}/build-liblzma/liblzma.a)

if(EMSCRIPTEN)
  # zlib with its own configure and Makefile (its CMake build wants files
  # that Debian's source leaves out), in a copy of its source, built for
  # size: its CRC-32 tables made as first used, not carried in the page (the
  # module runs in one thread).
  set(zlib_build ${third_party}/build-zlib)
  if(NOT EXISTS ${zlib_build}/.built)
    message(STATUS "Building zlib from ${zlib_source}")
    find_program(TUNERIP_EMCONFIGURE emconfigure HINTS ${EMSCRIPTEN_ROOT_PATH} REQUIRED)
    find_program(TUNERIP_EMMAKE emmake HINTS ${EMSCRIPTEN_ROOT_PATH} REQUIRED)
    file(REMOVE_RECURSE ${zlib_build})
    file(COPY ${zlib_source}/ DESTINATION ${zlib_build})
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "CFLAGS=-Oz -DDYNAMIC_CRC_TABLE" ${TUNERIP_EMCONFIGURE} ./configure --static
                    WORKING_DIRECTORY ${zlib_build} RESULT_VARIABLE failed
                    OUTPUT_FILE ${third_party}/zlib-configure.log ERROR_FILE ${third_party}/zlib-configure.log)
    if(failed)
      message(FATAL_ERROR "configuring zlib failed: see ${third_party}/zlib-configure.log")
    endif()
    execute_process(COMMAND ${TUNERIP_EMMAKE} make -j4 libz.a
                    WORKING_DIRECTORY ${zlib_build} RESULT_VARIABLE failed
                    OUTPUT_FILE ${third_party}/zlib-build.log ERROR_FILE ${third_party}/zlib-build.log)
    if(failed)
      message(FATAL_ERROR "building zlib failed: see ${third_party}/zlib-build.log")
    endif()
    file(TOUCH ${zlib_build}/.built)
  endif()
  set(zlib_library ${zlib_build}/libz.a)
  set(zlib_include ${zlib_build})
  # libarchive's configure runs its test programs in node, and takes the
  # results of its checks from a file made once (see
  # cmake/libarchive-emscripten-checks.cmake), so that the checks, a few
  # hundred compiles, are not run again in every build tree.
  find_program(TUNERIP_NODE_EMULATOR node REQUIRED)
  set(libarchive_options -DCMAKE_CROSSCOMPILING_EMULATOR=${TUNERIP_NODE_EMULATOR})
  set(libarchive_checks ${CMAKE_CURRENT_LIST_DIR}/libarchive-emscripten-checks.cmake)
  set(libarchive_library ${third_party}/build-libarchive/libarchive/libarchive.a)
  set(system_libraries "")
else()
  find_library(TUNERIP_MINGW_ZLIB NAMES libz.a z REQUIRED)
  find_path(TUNERIP_MINGW_ZLIB_INCLUDE zlib.h REQUIRED)
  set(zlib_library ${TUNERIP_MINGW_ZLIB})
  set(zlib_include ${TUNERIP_MINGW_ZLIB_INCLUDE})
  # Its configure checks run test programs under the build's emulator
  # (wine), about a minute of wine's start-ups on two cores: their results
  # come from a file made once, as for the web build.
  set(libarchive_options -DCMAKE_CROSSCOMPILING_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR})
  set(libarchive_checks ${CMAKE_CURRENT_LIST_DIR}/libarchive-mingw-checks.cmake)
  set(libarchive_library ${third_party}/build-libarchive/libarchive/libarchive_static.a)
  set(system_libraries bcrypt)
endif()

option(TUNERIP_LIBARCHIVE_CHECKS "Take libarchive's configure checks from their file" ON)
if(TUNERIP_LIBARCHIVE_CHECKS)
  list(APPEND libarchive_options -C ${libarchive_checks})
endif()

set(TUNERIP_LIBRARY_TARGET archive_static)
# Only what reading needs.
tunerip_build_library(
  libarchive ${libarchive_source} ${libarchive_options}
  -DLIBLZMA_INCLUDE_DIR=${lzma_include} -DLIBLZMA_LIBRARY=${lzma_library}
  -DZLIB_LIBRARY=${zlib_library} -DZLIB_INCLUDE_DIR=${zlib_include}
  -DENABLE_OPENSSL=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_LZ4=OFF
  -DENABLE_ZSTD=OFF -DENABLE_BZip2=OFF -DENABLE_ICONV=OFF -DENABLE_CNG=OFF -DENABLE_ACL=OFF
  -DENABLE_XATTR=OFF -DENABLE_TEST=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF
  -DENABLE_LIBB2=OFF -DENABLE_LZO=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF
  -DENABLE_WIN32_XMLLITE=OFF)

# The libraries built here from Debian's source packages, for the notices
# (packaging/notices.cmake): "<build folder>|<source package>|<source>".
set(built "build-libarchive|libarchive|${libarchive_source}\nbuild-liblzma|xz-utils|${xz_source}\n")
if(EMSCRIPTEN)
  string(APPEND built "build-zlib|zlib|${zlib_source}\n")
endif()
set(TUNERIP_BUILT_PACKAGES ${third_party}/built-packages.txt)
file(WRITE ${TUNERIP_BUILT_PACKAGES} "${built}")

add_library(tunerip_archive INTERFACE)
target_include_directories(tunerip_archive SYSTEM INTERFACE ${libarchive_source}/libarchive)
target_compile_definitions(tunerip_archive INTERFACE LIBARCHIVE_STATIC)
target_link_libraries(tunerip_archive INTERFACE ${libarchive_library} ${lzma_library} ${zlib_library}
                                                ${system_libraries})
add_library(tunerip::archive ALIAS tunerip_archive)
