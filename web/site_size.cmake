# Fails when the files of SITE that the page loads add up to more than LIMIT
# bytes. The licence texts (LICENSE.txt, THIRD-PARTY-NOTICES.txt), which a
# visitor's browser fetches only when they are opened, are told apart and
# not counted.
file(GLOB_RECURSE files "${SITE}/*")
set(total 0)
set(texts 0)
foreach(file IN LISTS files)
  file(SIZE "${file}" size)
  get_filename_component(name "${file}" NAME)
  if(name STREQUAL "LICENSE.txt" OR name STREQUAL "THIRD-PARTY-NOTICES.txt")
    math(EXPR texts "${texts} + ${size}")
  else()
    math(EXPR total "${total} + ${size}")
  endif()
endforeach()
message(STATUS "The site: ${total} bytes the page loads (at most ${LIMIT}), ${texts} of licence texts")
if(total GREATER LIMIT)
  message(FATAL_ERROR "The page loads ${total} bytes, more than ${LIMIT}")
endif()
