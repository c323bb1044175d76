# The version resource and the manifest of tunerip.exe, compiled by windres
# into the program: Explorer's Properties show the version, the product and
# the copyright, and the manifest makes the program long-path aware.
# Included by tool/CMakeLists.txt once the target tunerip exists.

# The binary version is four 16-bit words; the parts project() leaves out
# are 0.
set(words)
foreach(part MAJOR MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    list(APPEND words 0)
  else()
    list(APPEND words ${PROJECT_VERSION_${part}})
  endif()
endforeach()
string(JOIN "," TUNERIP_VERSION_WORDS ${words})

# The copyright line of the licence, and the holders it names.
file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" TUNERIP_COPYRIGHT_LINE REGEX "^Copyright \\(c\\) ")
if(NOT TUNERIP_COPYRIGHT_LINE MATCHES "^Copyright \\(c\\) [0-9, -]+ ([^\"\\]+)$")
  message(FATAL_ERROR "LICENSE: no line 'Copyright (c) <years> <holders>'")
endif()
set(TUNERIP_COPYRIGHT_HOLDERS "${CMAKE_MATCH_1}")
foreach(text "${PROJECT_DESCRIPTION}" "${PROJECT_VERSION}")
  if(text MATCHES "[\"\\]")
    message(FATAL_ERROR "'${text}' cannot go into a resource string as it is")
  endif()
endforeach()

set(TUNERIP_MANIFEST "${CMAKE_CURRENT_LIST_DIR}/tunerip.exe.manifest")
set(rc "${CMAKE_CURRENT_BINARY_DIR}/tunerip.rc")
configure_file("${CMAKE_CURRENT_LIST_DIR}/tunerip.rc.in" "${rc}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
# windres reads the manifest itself: a change to it rebuilds the resource.
set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${TUNERIP_MANIFEST}")
target_sources(tunerip PRIVATE "${rc}")
