# Reads the version resource and the manifest back out of a tunerip.exe
# with windres (the resource reader of binutils, not the code that built
# them) and checks them: the binary and the string versions are the
# project's, the strings name the product, the file and the licence's
# copyright line, and the manifest is the one in the source tree, resource
# 1 of type 24, asking for no elevation, long-path aware, and made for
# Windows 10 and 11. The icon, read out with wrestool as an .ico, is icon
# group 1, the one Explorer shows, with the pictures of the icon the build
# made (ICON) at each size from 16 to 256 px.
#   cmake -DEXE=... -DWINDRES=... -DVERSION=... -DDESCRIPTION=... -DLICENSE=... -DMANIFEST=...
#         -DICON=... -DWRESTOOL=... -DICOTOOL=... -P check_windows_resources.cmake
# Included, it defines check_windows_resources(<exe>) with the same variables.
cmake_minimum_required(VERSION 3.25)

function(fail_resources exe)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${exe}: ${text}")
endfunction()

# The top-level statement of the decompiled resources that starts with the
# lines `header`, up to its END, in `out`; empty if there is none.
function(rc_statement rc header out)
  string(FIND "${rc}" "\n${header}\n" at)
  if(at LESS 0)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${rc}" ${at} -1 rest)
  string(FIND "${rest}" "\nEND\n" end)
  string(SUBSTRING "${rest}" 0 ${end} statement)
  set(${out} "${statement}" PARENT_SCOPE)
endfunction()

function(check_windows_resources exe)
  execute_process(COMMAND "${WINDRES}" --input-format=coff --output-format=rc --input=${exe}
                  RESULT_VARIABLE status OUTPUT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    fail_resources("${exe}" "windres cannot read the resources: ${status}\n${err}")
  endif()

  # --- The version resource, VS_VERSION_INFO (resource 1 of type 16).
  # Both binary versions are four words, the parts of VERSION, then zeros.
  string(REPLACE "." ";" words "${VERSION}")
  list(LENGTH words count)
  while(count LESS 4)
    list(APPEND words 0)
    math(EXPR count "${count} + 1")
  endwhile()
  string(JOIN ", " words ${words})
  rc_statement("${rc}" "1 VERSIONINFO\n FILEVERSION ${words}\n PRODUCTVERSION ${words}" version)
  if(NOT version)
    fail_resources("${exe}" "no version resource 1 with FILEVERSION and PRODUCTVERSION ${words} in\n${rc}")
  endif()
  if(NOT version MATCHES "\n FILETYPE 0x1\n")
    fail_resources("${exe}" "the version resource does not say it is a program (VFT_APP):\n${version}")
  endif()
  if(NOT version MATCHES "\n    BLOCK \"040904B0\"\n"
     OR NOT version MATCHES "\n    VALUE \"Translation\", 0x409, 1200\n")
    fail_resources("${exe}" "the version strings are not U.S. English in UTF-16:\n${version}")
  endif()
  file(STRINGS "${LICENSE}" copyright REGEX "^Copyright \\(c\\) ")
  foreach(pair "FileVersion=${VERSION}" "ProductVersion=${VERSION}" "ProductName=tunerip"
               "InternalName=tunerip" "OriginalFilename=tunerip.exe" "FileDescription=${DESCRIPTION}"
               "LegalCopyright=${copyright}")
    string(REGEX MATCH "^[^=]+" key "${pair}")
    string(REGEX REPLACE "^[^=]+=" "" expected "${pair}")
    if(NOT version MATCHES "\n      VALUE \"${key}\", \"([^\"\n]*)\"\n")
      fail_resources("${exe}" "no version string ${key} in\n${version}")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL expected)
      fail_resources("${exe}" "version string ${key} is '${CMAKE_MATCH_1}', expected '${expected}'")
    endif()
  endforeach()
  if(NOT version MATCHES "\n      VALUE \"CompanyName\", \"[^\"\n]+\"\n")
    fail_resources("${exe}" "no CompanyName in\n${version}")
  endif()

  # --- The manifest: the loader takes resource 1 of type 24 (RT_MANIFEST).
  # windres shows its bytes as string literals, one per line, with "" for
  # a quote and \n for a line end.
  rc_statement("${rc}" "1 24 /* RT_MANIFEST */" literals)
  if(NOT literals MATCHES "^\n1 24 [^\n]*\nBEGIN\n  \"")
    fail_resources("${exe}" "no manifest (resource 1 of type 24) in\n${rc}")
  endif()
  string(REGEX REPLACE "^\n1 24 [^\n]*\nBEGIN\n  \"" "" text "${literals}")
  string(REGEX REPLACE "\"$" "" text "${text}")
  string(REPLACE "\"\n  \"" "" text "${text}")
  string(REPLACE "\"\"" "\"" text "${text}")
  string(REPLACE "\\n" "\n" text "${text}")
  file(READ "${MANIFEST}" source)
  if(NOT text STREQUAL source)
    fail_resources("${exe}" "the manifest is not ${MANIFEST}:\n${text}")
  endif()
  # What it says, with comments and the space between elements left out.
  string(REGEX REPLACE "<!--([^-]|-[^-])*-->" "" elements "${text}")
  string(REGEX REPLACE ">[ \t\r\n]+<" "><" elements "${elements}")
  set(ms "urn:schemas-microsoft-com")
  foreach(
    required
    "<trustInfo xmlns=\"${ms}:asm.v3\"><security><requestedPrivileges><requestedExecutionLevel level=\"asInvoker\""
    "<compatibility xmlns=\"${ms}:compatibility.v1\"><application>(<supportedOS [^>]*>)*<supportedOS Id=\"\\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\\}\"/>"
    "<application xmlns=\"${ms}:asm.v3\"><windowsSettings>(<[^>]*>[^<]*</[^>]*>)*<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>")
    if(NOT elements MATCHES "${required}")
      fail_resources("${exe}" "the manifest has nothing matching '${required}':\n${elements}")
    endif()
  endforeach()

  # --- The icon: group 1 (RT_GROUP_ICON, type 14) and its pictures.
  # wrestool writes the group out as an .ico, the bytes of the one built,
  # and some padding after them.
  string(RANDOM LENGTH 8 tag)
  set(extracted "${CMAKE_CURRENT_BINARY_DIR}/icon-${tag}.ico")
  execute_process(COMMAND "${WRESTOOL}" --extract --type=14 --name=1 "--output=${extracted}" "${exe}"
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT EXISTS "${extracted}")
    fail_resources("${exe}" "no icon group 1: wrestool ${status}\n${err}")
  endif()
  execute_process(COMMAND "${ICOTOOL}" --list "${extracted}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE listing ERROR_VARIABLE err)
  file(SIZE "${ICON}" size)
  file(READ "${ICON}" built HEX)
  file(READ "${extracted}" held HEX LIMIT ${size})
  file(REMOVE "${extracted}")
  if(NOT status EQUAL 0)
    fail_resources("${exe}" "icotool cannot read its icon: ${status}\n${err}")
  endif()
  # One line per picture: "--icon --index=N --width=W --height=H --bit-depth=B ...".
  string(REGEX MATCHALL "--width=[0-9]+ --height=[0-9]+ --bit-depth=[0-9]+" pictures "${listing}")
  set(sizes)
  foreach(picture IN LISTS pictures)
    if(picture MATCHES "^--width=([0-9]+) --height=([0-9]+) --bit-depth=32$"
       AND CMAKE_MATCH_1 EQUAL CMAKE_MATCH_2)
      list(APPEND sizes ${CMAKE_MATCH_1})
    else()
      list(APPEND sizes "${picture}")
    endif()
  endforeach()
  set(expected_sizes 16 20 24 32 40 48 64 128 256)
  if(NOT sizes STREQUAL "${expected_sizes}")
    fail_resources("${exe}" "the icon holds [${listing}], expected square 32-bit pictures of "
                   "${expected_sizes} px")
  endif()
  if(NOT held STREQUAL built)
    fail_resources("${exe}" "its icon is not ${ICON}")
  endif()
  message(STATUS "${exe}: version ${VERSION} (${words}), its strings, the manifest and the icon "
                 "(${sizes} px) as built")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  check_windows_resources("${EXE}")
endif()
