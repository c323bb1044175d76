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
# The web build (emscripten) has none yet: every argument is an image there.

set(TUNERIP_ARCHIVE_DEFAULT ON)
if(EMSCRIPTEN)
  set(TUNERIP_ARCHIVE_DEFAULT OFF)
endif()
option(TUNERIP_ARCHIVES "Read images inside archives (libarchive)" ${TUNERIP_ARCHIVE_DEFAULT})
if(NOT TUNERIP_ARCHIVES)
  return()
endif()

if(NOT CMAKE_CROSSCOMPILING)
  find_package(LibArchive REQUIRED)
  add_library(tunerip::archive ALIAS LibArchive::LibArchive)
  return()
endif()

if(NOT WIN32)
  message(FATAL_ERROR "No libarchive for this cross build: configure with -DTUNERIP_ARCHIVES=OFF")
endif()

set(third_party ${CMAKE_BINARY_DIR}/third-party)
set(sources ${third_party}/sources)
set(prefix ${third_party}/prefix)

# The source packages, unpacked with Debian's patches applied.
set(packages libarchive xz-utils)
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

# Each library is configured and built once per build tree, at configure
# time, so that the tool's own targets see a plain static library.
function(tunerip_build_library name source)
  set(build ${third_party}/build-${name})
  if(EXISTS ${build}/.built)
    return()
  endif()
  message(STATUS "Building ${name} from ${source}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${source} -B ${build} -G "${CMAKE_GENERATOR}"
            -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_INSTALL_PREFIX=${prefix} -DBUILD_SHARED_LIBS=OFF ${ARGN}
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
tunerip_build_library(liblzma ${xz_source})
set(lzma_include ${xz_source}/src/liblzma/api)
set(lzma_library ${third_party}/build-liblzma/liblzma.a)

find_library(TUNERIP_MINGW_ZLIB NAMES libz.a z REQUIRED)
find_path(TUNERIP_MINGW_ZLIB_INCLUDE zlib.h REQUIRED)

set(TUNERIP_LIBRARY_TARGET archive_static)
# Only what reading needs; the library's own configure checks run test
# programs, so they run under the build's emulator (wine).
tunerip_build_library(
  libarchive ${libarchive_source}
  -DCMAKE_CROSSCOMPILING_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
  -DLIBLZMA_INCLUDE_DIR=${lzma_include} -DLIBLZMA_LIBRARY=${lzma_library}
  -DZLIB_LIBRARY=${TUNERIP_MINGW_ZLIB} -DZLIB_INCLUDE_DIR=${TUNERIP_MINGW_ZLIB_INCLUDE}
  -DENABLE_OPENSSL=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_LZ4=OFF
  -DENABLE_ZSTD=OFF -DENABLE_BZip2=OFF -DENABLE_ICONV=OFF -DENABLE_CNG=OFF -DENABLE_ACL=OFF
  -DENABLE_XATTR=OFF -DENABLE_TEST=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF
  -DENABLE_LIBB2=OFF -DENABLE_LZO=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF
  -DENABLE_WIN32_XMLLITE=OFF)

add_library(tunerip_archive INTERFACE)
target_include_directories(tunerip_archive SYSTEM INTERFACE ${libarchive_source}/libarchive)
target_compile_definitions(tunerip_archive INTERFACE LIBARCHIVE_STATIC)
target_link_libraries(tunerip_archive
                      INTERFACE ${third_party}/build-libarchive/libarchive/libarchive_static.a
                                ${lzma_library} ${TUNERIP_MINGW_ZLIB} bcrypt)
add_library(tunerip::archive ALIAS tunerip_archive)
