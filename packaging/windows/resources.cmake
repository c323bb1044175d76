# The version resource, the manifest and the icon of tunerip.exe, compiled
# by windres into the program: Explorer's Properties show the version, the
# product and the copyright, the manifest makes the program long-path
# aware, and Explorer shows the icon, made at build time from the site's
# favicon.svg (icon.cmake) so that the two never differ.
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

# The icon: rsvg-convert (librsvg2-bin) and icotool (icoutils).
find_program(TUNERIP_RSVG_CONVERT rsvg-convert)
find_program(TUNERIP_ICOTOOL icotool)
if(NOT TUNERIP_RSVG_CONVERT OR NOT TUNERIP_ICOTOOL)
  message(FATAL_ERROR "The Windows build makes the program's icon with rsvg-convert and icotool "
                      "(Debian packages librsvg2-bin and icoutils)")
endif()
set(TUNERIP_ICON_SOURCE "${PROJECT_SOURCE_DIR}/web/favicon.svg")
set(TUNERIP_ICON "${CMAKE_CURRENT_BINARY_DIR}/tunerip.ico")
add_custom_command(OUTPUT "${TUNERIP_ICON}"
                   COMMAND ${CMAKE_COMMAND} -DSVG=${TUNERIP_ICON_SOURCE} -DOUT=${TUNERIP_ICON}
                           -DRSVG_CONVERT=${TUNERIP_RSVG_CONVERT} -DICOTOOL=${TUNERIP_ICOTOOL}
                           -P ${CMAKE_CURRENT_LIST_DIR}/icon.cmake
                   DEPENDS "${TUNERIP_ICON_SOURCE}" "${CMAKE_CURRENT_LIST_DIR}/icon.cmake" VERBATIM)
add_custom_target(tunerip_icon DEPENDS "${TUNERIP_ICON}")
# For the resources test, which compares the program's icon with it.
set_property(GLOBAL PROPERTY TUNERIP_ICON "${TUNERIP_ICON}")

set(TUNERIP_MANIFEST "${CMAKE_CURRENT_LIST_DIR}/tunerip.exe.manifest")
set(rc "${CMAKE_CURRENT_BINARY_DIR}/tunerip.rc")
configure_file("${CMAKE_CURRENT_LIST_DIR}/tunerip.rc.in" "${rc}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
# windres reads the manifest and the icon itself: a change to either
# rebuilds the resource.
set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${TUNERIP_MANIFEST};${TUNERIP_ICON}")
target_sources(tunerip PRIVATE "${rc}")
add_dependencies(tunerip tunerip_icon)
