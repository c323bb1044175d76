# The notices of what a build links in or bundles: for each Debian package
# that owns a system file the linker took (read from its map or trace),
# the package's copyright file; for each library the build made from a
# Debian source package (BUILT) that the map names, that source package's
# debian/copyright; and for each npm package bundled, its own
# LICENSE, under a heading that names the piece. The text is made from the
# files on the build machine, so it follows the versions actually used.
#   cmake -DOUT=... [-DMAPS=<map>;...] [-DBUILT=<file>] [-DNPM=<package folder>;...]
#         [-DPROGRAM=<name>] -P notices.cmake
# BUILT (cmake/archive_library.cmake writes it) has a line
# "<build folder>|<source package>|<source folder>" for each library built
# from source; a map names such a library by a path through its build
# folder. Included, it defines linked_packages(<out> <maps...>) and
# built_packages(<out> <maps...>) for the check.
cmake_minimum_required(VERSION 3.25)

# What each package is to a reader of the notices, and the licence texts
# its copyright file names without holding them. A package linked in that
# is not listed here still gets its copyright file, under its own name.
set(notice_piece_mingw-w64-x86-64-dev
    "The mingw-w64 runtime (the start-up code, libmingw32, libmingwex and the import libraries of the DLLs of Windows) and winpthreads, the POSIX threads library")
set(notice_piece_gcc-mingw-w64-x86-64-posix
    "The GCC runtime (libgcc, libgcc_eh), under the GPL version 3 with the GCC Runtime Library Exception")
set(notice_piece_g++-mingw-w64-x86-64-posix
    "The GNU C++ library (libstdc++), under the GPL version 3 with the GCC Runtime Library Exception")
set(notice_licenses_gcc-mingw-w64-x86-64-posix /usr/share/common-licenses/GPL-3)
set(notice_licenses_g++-mingw-w64-x86-64-posix /usr/share/common-licenses/GPL-3)
set(notice_piece_emscripten
    "The emscripten runtime: its JavaScript support code and system libraries (musl libc, libc++, libc++abi, compiler-rt, dlmalloc), as emscripten ships them")

set(notice_piece_libarchive "libarchive, the reader of the archives the tool opens (ZIP, LZH, 7z, gzip, tar, cab, ...)")
set(notice_piece_xz-utils "liblzma of XZ Utils, the LZMA and LZMA2 decoder of 7z archives")
set(notice_piece_zlib "zlib, the deflate decoder of ZIP and gzip archives")

set(notice_rule "========================================================================")

# The Debian packages owning the system files (under /usr) that the maps
# name, as "<file>|<package>" pairs in `out_pairs` and the packages alone,
# sorted, in `out`. A file no package owns is a failure: its licence is
# unknown.
function(linked_packages out out_pairs)
  set(files)
  foreach(map IN LISTS ARGN)
    file(STRINGS "${map}" lines REGEX "/usr/[^ ()\t]+\\.(a|o|obj|js)")
    foreach(line IN LISTS lines)
      string(REGEX MATCHALL "/usr/[^ ()\t]+\\.(a|o|obj|js)" found "${line}")
      list(APPEND files ${found})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES files)
  set(packages)
  set(pairs)
  foreach(file IN LISTS files)
    file(REAL_PATH "${file}" real)
    execute_process(COMMAND dpkg-query --search "${real}" RESULT_VARIABLE status OUTPUT_VARIABLE owner
                    ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:, ]+)")
      message(FATAL_ERROR "${file}: linked in, but no Debian package owns it, so its licence is unknown")
    endif()
    list(APPEND packages "${CMAKE_MATCH_1}")
    list(APPEND pairs "${file}|${CMAKE_MATCH_1}")
  endforeach()
  list(REMOVE_DUPLICATES packages)
  list(SORT packages)
  set(${out} "${packages}" PARENT_SCOPE)
  set(${out_pairs} "${pairs}" PARENT_SCOPE)
endfunction()

# The libraries of BUILT that the maps name, as "<source package>|<source
# folder>|<version>" entries in `out`, in BUILT's order.
function(built_packages out)
  set(found)
  if(BUILT)
    file(STRINGS "${BUILT}" entries)
    set(text "")
    foreach(map IN LISTS ARGN)
      file(READ "${map}" map_text)
      string(APPEND text "${map_text}")
    endforeach()
    foreach(entry IN LISTS entries)
      string(REPLACE "|" ";" fields "${entry}")
      list(GET fields 0 folder)
      list(GET fields 1 package)
      list(GET fields 2 source)
      string(FIND "${text}" "/${folder}/" at)
      if(at LESS 0)
        continue()
      endif()
      file(STRINGS "${source}/debian/changelog" first LIMIT_COUNT 1)
      if(NOT first MATCHES "^[^ ]+ \\(([^)]+)\\)")
        message(FATAL_ERROR "${source}/debian/changelog: no version in its first line")
      endif()
      list(APPEND found "${package}|${source}|${CMAKE_MATCH_1}")
    endforeach()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(write_notices)
  linked_packages(packages pairs ${MAPS})
  set(text "Third-party notices for ${PROGRAM}\n\n")
  string(APPEND text "${PROGRAM} is under the licence in LICENSE.txt. It holds the pieces below,\n"
                     "each under its own licence, whose text follows its heading.\n")
  # Packages that share one copyright file (a folder of documents linked
  # to another's) get one section.
  set(done)
  foreach(package IN LISTS packages)
    set(copyright "/usr/share/doc/${package}/copyright")
    if(NOT EXISTS "${copyright}")
      message(FATAL_ERROR "${package}: no ${copyright}")
    endif()
    file(REAL_PATH "${copyright}" real)
    string(MD5 key "${real}")
    set(section_${key} "${section_${key}}${package};")
    if(NOT key IN_LIST done)
      list(APPEND done "${key}")
      set(file_${key} "${copyright}")
    endif()
  endforeach()
  foreach(key IN LISTS done)
    set(members "${section_${key}}")
    list(REMOVE_ITEM members "")
    set(extra)
    string(APPEND text "\n${notice_rule}\n")
    foreach(package IN LISTS members)
      execute_process(COMMAND dpkg-query --show "--showformat=\${Version}" "${package}"
                      OUTPUT_VARIABLE version ERROR_QUIET)
      set(piece "${notice_piece_${package}}")
      if(piece STREQUAL "")
        set(piece "${package}")
      endif()
      string(APPEND text "${piece}\n"
                         "Debian package ${package} ${version}, /usr/share/doc/${package}/copyright:\n")
      list(APPEND extra ${notice_licenses_${package}})
    endforeach()
    string(APPEND text "${notice_rule}\n\n")
    file(READ "${file_${key}}" copyright)
    string(APPEND text "${copyright}")
    list(REMOVE_DUPLICATES extra)
    foreach(license IN LISTS extra)
      file(READ "${license}" license_text)
      string(APPEND text "\n--- ${license}, which the copyright file above refers to:\n\n${license_text}")
    endforeach()
  endforeach()
  built_packages(built ${MAPS})
  foreach(entry IN LISTS built)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 package)
    list(GET fields 1 source)
    list(GET fields 2 version)
    set(piece "${notice_piece_${package}}")
    if(piece STREQUAL "")
      set(piece "${package}")
    endif()
    file(READ "${source}/debian/copyright" copyright)
    string(APPEND text "\n${notice_rule}\n${piece}\n"
                       "Debian source package ${package} ${version}, built into ${PROGRAM}, its debian/copyright:\n"
                       "${notice_rule}\n\n${copyright}")
  endforeach()
  foreach(folder IN LISTS NPM)
    file(READ "${folder}/package.json" json)
    string(JSON name GET "${json}" name)
    string(JSON version GET "${json}" version)
    file(READ "${folder}/LICENSE" license_text)
    string(APPEND text "\n${notice_rule}\n${name} ${version}, bundled into the site\n"
                       "npm package ${name} ${version}, its LICENSE:\n${notice_rule}\n\n${license_text}")
  endforeach()
  string(REGEX REPLACE "\r" "" text "${text}")
  if(NOT text MATCHES "\n$")
    string(APPEND text "\n")
  endif()
  file(WRITE "${OUT}" "${text}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND OUT)
  write_notices()
endif()
