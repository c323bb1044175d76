# Writes OUT: the ZIP library, the module and the worker's own script, in
# that order, as the body of one function, tuneripWorker. The page loads
# OUT like any script, which only declares the function, and starts a
# worker from the function's text in a blob URL.
file(WRITE "${OUT}.part" "function tuneripWorker() {\n")
foreach(part "${ZIP_LIBRARY}" "${MODULE}" "${WORKER}")
  file(READ "${part}" text)
  file(APPEND "${OUT}.part" "${text}\n")
endforeach()
file(APPEND "${OUT}.part" "}\n")
file(RENAME "${OUT}.part" "${OUT}")
