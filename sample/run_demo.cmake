# Lists what the demo run wrote into its folder.
#   cmake -DOUT=... -P run_demo.cmake
file(GLOB written RELATIVE "${OUT}" "${OUT}/*")
list(LENGTH written count)
message(STATUS "tunerip exited with status 0 and wrote ${count} files into ${OUT}:")
foreach(name IN LISTS written)
  file(SIZE "${OUT}/${name}" size)
  message(STATUS "  ${name} (${size} bytes)")
endforeach()
