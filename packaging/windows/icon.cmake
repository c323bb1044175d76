# Makes the program's icon from the site's favicon.svg: the picture drawn
# at each size Explorer shows (rsvg-convert, of librsvg2-bin) and put into
# one .ico (icotool, of icoutils). The small sizes go in as bitmaps, which
# every part of Windows reads; 64 px and up as PNG, which Windows has read
# in icons since Vista, at a tenth of the room.
#   cmake -DSVG=... -DOUT=... -DRSVG_CONVERT=... -DICOTOOL=... -P icon.cmake
cmake_minimum_required(VERSION 3.25)

set(bitmap_sizes 16 20 24 32 40 48)
set(png_sizes 64 128 256)
get_filename_component(work "${OUT}" DIRECTORY)
set(work "${work}/icon_sizes")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
set(parts)
foreach(size IN LISTS bitmap_sizes png_sizes)
  set(png "${work}/${size}.png")
  execute_process(COMMAND "${RSVG_CONVERT}" --width=${size} --height=${size} --output=${png} "${SVG}"
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "rsvg-convert ${SVG} at ${size} px: ${status}\n${err}")
  endif()
  if(size IN_LIST png_sizes)
    list(APPEND parts "--raw=${png}")
  else()
    list(APPEND parts "${png}")
  endif()
endforeach()
execute_process(COMMAND "${ICOTOOL}" --create --output=${OUT} ${parts} RESULT_VARIABLE status
                ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "icotool --create ${OUT}: ${status}\n${err}")
endif()
