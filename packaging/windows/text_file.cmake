# Writes a text file as Windows programs read it: each LF line end becomes
# CRLF and, with BOM, a UTF-8 byte order mark goes first (Notepad before
# Windows 10 1903 reads a file without one in the ANSI code page). The
# source is text ending in a line end; file(READ) drops the CR of a CRLF
# line end, so a source checked out with CRLF gives the same file.
#   cmake -DIN=... -DOUT=... [-DBOM=ON] -P text_file.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${IN}" text)
string(ASCII 239 187 191 bom)
string(FIND "${text}" "${bom}" bom_at)
if(text MATCHES "\r" OR bom_at EQUAL 0 OR NOT text MATCHES "\n$")
  message(FATAL_ERROR "${IN}: a CR alone, a byte order mark, or no line end at the end")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
if(NOT BOM)
  set(bom "")
endif()
file(WRITE "${OUT}" "${bom}${text}")
