# Writes the results of libarchive's configure checks, from the cache of a
# build tree that ran them, as a file of initial cache entries (cmake -C)
# that a later configure takes in their place.
#
#   cmake -DCACHE=.../build-libarchive/CMakeCache.txt -DOUT=FILE -DFOR="the web build (emscripten)"
#         -P write_libarchive_checks.cmake
#
# Kept: every internal entry but CMake's own, the advanced marks, the
# found packages' details (which name the build tree) and guards that name a library.
file(STRINGS ${CACHE} entries REGEX "^[A-Za-z_][A-Za-z0-9_]*:INTERNAL=")
if(NOT DEFINED FOR)
  set(FOR "the web build (emscripten)")
endif()
set(text "# The results of libarchive's configure checks for ${FOR},\n")
string(APPEND text "# written by cmake/write_libarchive_checks.cmake from a\n")
string(APPEND text "# configure that ran them; see cmake/archive_library.cmake.\n")
foreach(entry IN LISTS entries)
  string(REGEX MATCH "^([A-Za-z0-9_]*):INTERNAL=(.*)$" matched "${entry}")
  set(name ${CMAKE_MATCH_1})
  set(value "${CMAKE_MATCH_2}")
  # A check's guard that names the library it was made with (such as
  # LZMA_API_STATIC_WITH_LIB) is left out: that one check is made again.
  if(name MATCHES "^(CMAKE_|_CMAKE|FIND_PACKAGE_MESSAGE_DETAILS_)" OR name MATCHES "-ADVANCED$"
     OR name MATCHES "_WITH_LIB$")
    continue()
  endif()
  if(value MATCHES "/")
    message(FATAL_ERROR "${name} names a path: ${value}")
  endif()
  string(APPEND text "set(${name} [==[${value}]==] CACHE INTERNAL \"\")\n")
endforeach()
file(WRITE ${OUT} "${text}")
