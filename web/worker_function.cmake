# Writes OUT: two functions, each declared only, for the page to load like
# any script. tuneripZipLibrary's body is the ZIP library (fflate), which
# defines `fflate` where the function is called: in the page, for the ZIPs
# it makes (the tool reads the archives dropped). tuneripWorker's body is
# the module's WebAssembly (WASM, as base64, in kToolWasm), the module's
# script and the worker's own script, in that order. The page starts a
# worker from the text of that one in a blob URL.
file(WRITE "${OUT}.part" "function tuneripZipLibrary() {\n")
file(READ "${ZIP_LIBRARY}" text)
file(APPEND "${OUT}.part" "${text}\n}\n\nfunction tuneripWorker() {\n")
execute_process(COMMAND "${NODE}" -e "process.stdout.write(require('fs').readFileSync(process.argv[1]).toString('base64'))"
                        "${WASM}"
                OUTPUT_VARIABLE wasm RESULT_VARIABLE failed)
if(failed OR wasm STREQUAL "")
  message(FATAL_ERROR "cannot read ${WASM} as base64")
endif()
file(APPEND "${OUT}.part" "const kToolWasm = '${wasm}';\n")
foreach(part "${MODULE}" "${WORKER}")
  file(READ "${part}" text)
  file(APPEND "${OUT}.part" "${text}\n")
endforeach()
file(APPEND "${OUT}.part" "}\n")
file(RENAME "${OUT}.part" "${OUT}")
